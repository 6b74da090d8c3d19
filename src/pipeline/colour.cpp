// warp_colour: one warp a channel, each channel's darkness stretched as the
// grey plane's, then each pixel moved to the grey page's tone. The warp is
// linear in the values it moves, so the mean of the warped channels is the
// warped grey wherever no channel passes black or white; where one does, the
// pixel's colour is drawn toward its grey until it fits, so that its mean
// stays the grey page's.
#include "pipeline/colour.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/brightness.hpp"
#include "core/diagnostics.hpp"
#include "core/parallel.hpp"
#include "pipeline/convert.hpp"
#include "warp/warp.hpp"

namespace stavefix {

namespace {

/// The pixel (blue, green, red bytes) with the mean grey: its channels'
/// differences from their mean, scaled by the largest s <= 1 that keeps
/// every channel within 0..255 around grey, added to grey and rounded. Most
/// pixels fit as they are (s 1): then in integers, three times each channel
/// (a third never rounds half way).
void to_grey_tone(unsigned char* p, int grey) {
  const int sum = p[0] + p[1] + p[2];
  const int t0 = 3 * (grey + p[0]) - sum, t1 = 3 * (grey + p[1]) - sum, t2 = 3 * (grey + p[2]) - sum;
  if (std::min({t0, t1, t2}) >= 0 && std::max({t0, t1, t2}) <= 765) {
    p[0] = static_cast<unsigned char>((2 * t0 + 3) / 6);
    p[1] = static_cast<unsigned char>((2 * t1 + 3) / 6);
    p[2] = static_cast<unsigned char>((2 * t2 + 3) / 6);
    return;
  }
  const double mean = sum / 3.0;
  double s = 1.0;
  for (int c = 0; c < 3; ++c) {
    const double d = p[c] - mean;
    if (grey + d > 255.0) s = std::fmin(s, (255 - grey) / d);
    else if (grey + d < 0.0) s = std::fmin(s, grey / -d);
  }
  for (int c = 0; c < 3; ++c) {
    const double v = grey + s * (p[c] - mean);  // 0 .. 255, to the rounding
    p[c] = static_cast<unsigned char>(v <= 0.0 ? 0 : static_cast<int>(v + 0.5));
  }
}

}  // namespace

/// A grey page stays on the grey path even with --colour; a grey picture
/// has no colour to look for.
bool has_colour(const Picture& pg, int W, int H) {
  if (pg.image.channels == 1) return false;
  for (int y = 0; y < H; ++y) {
    const unsigned char* p = pg.image[y];
    for (int x = 0; x < W; ++x, p += 3)
      if (p[0] != p[1] || p[1] != p[2]) return true;
  }
  return false;
}

RunEnd warp_colour(Page& pg) {
  const int W = pg.W, H = pg.H;
  const std::size_t w = static_cast<std::size_t>(W);
  if (!pg.grey_store.reserve(w * static_cast<std::size_t>(H))) {
    return print_end(-1, "Cannot allocate memory for a " + std::to_string(W) + " x " + std::to_string(H) +
                             " page");
  }
  unsigned char* grey = pg.grey_store.data();
  // The grey page's bytes, as its writers take them from zo.
  parallel_for(
      pg.threads, 0, H, [&](int y0, int y1) {
        for (int y = y0; y < y1; y++) brightness_row(pg.zo[y], grey + w * static_cast<std::size_t>(y), W);
      },
      16);
  const DarknessStretch stretch = darkness_stretch(pg, pg.threads);
  float dark[256];  // a channel byte v as the grey plane takes the sum 3 v
  for (int v = 0; v < 256; ++v) dark[v] = stretch.of_sum(3 * v);
  for (int c = 0; c < 3; ++c) {
    parallel_for(
        pg.threads, 0, H,
        [&](int y0, int y1) {
          for (int y = y0; y < y1; y++) {
            const unsigned char* p = pg.image[y] + c;
            float* z = pg.z[y];
            for (int x = 0; x < W; x++, p += 3) z[x] = dark[*p];
          }
        },
        16);
    if (RunEnd end = warp(pg.z, pg.zo, pg.zx, pg.zy, W, H, WarpOptions{pg.threads, false}); end.ended())
      return end;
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
  parallel_for(
      pg.threads, 0, H,
      [&](int y0, int y1) {
        for (int y = y0; y < y1; y++) {
          unsigned char* p = pg.image[y];
          const unsigned char* g = grey + w * static_cast<std::size_t>(y);
          for (int x = 0; x < W; x++, p += 3) to_grey_tone(p, g[x]);
        }
      },
      16);
  return RunEnd{};
}

}  // namespace stavefix
