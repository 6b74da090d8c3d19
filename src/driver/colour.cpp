// warp_colour: one warp a channel. The warp is linear in the values it moves,
// so the mean of the warped channels is the warped mean: the colour page
// agrees with the grey one wherever the grey page is not stretched.
#include "driver/colour.hpp"

#include "core/brightness.hpp"
#include "core/parallel.hpp"
#include "warp/warp.hpp"

namespace stavefix {

/// A grey page stays on the grey path even with --colour; a grey picture
/// has no colour to look for.
bool has_colour(const Page& pg, int W, int H) {
  if (pg.image.channels == 1) return false;
  for (int y = 0; y < H; ++y) {
    const unsigned char* p = pg.image[y];
    for (int x = 0; x < W; ++x, p += 3)
      if (p[0] != p[1] || p[1] != p[2]) return true;
  }
  return false;
}

int warp_colour(Page& pg) {
  const int W = pg.W, H = pg.H;
  for (int c = 0; c < 3; ++c) {
    parallel_for(
        pg.threads, 0, H,
        [&](int y0, int y1) {
          for (int y = y0; y < y1; y++) {
            const unsigned char* p = pg.image[y] + c;
            float* z = pg.z[y];
            for (int x = 0; x < W; x++, p += 3) z[x] = static_cast<float>(255 - *p);
          }
        },
        16);
    if (const int status = warp(pg.z, pg.zo, pg.zx, pg.zy, W, H, WarpOptions{pg.threads, false}))
      return status;
    parallel_for(
        pg.threads, 0, H,
        [&](int y0, int y1) {
          for (int y = y0; y < y1; y++) {
            unsigned char* out = pg.image[y] + c;
            const float* zo = pg.zo[y];
            for (int x = 0; x < W; x++, out += 3) *out = brightness_of(zo[x]);
          }
        },
        16);
  }
  return 0;
}

}  // namespace stavefix
