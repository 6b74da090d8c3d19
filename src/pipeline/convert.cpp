// Conversions between the pixel buffer and the grey planes: image_to_grey at
// the start of a page, grey_to_image after the warp.
#include "pipeline/convert.hpp"

#include <algorithm>
#include <vector>

#include "core/brightness.hpp"
#include "core/parallel.hpp"

namespace stavefix {

/// darkness_stretch: the extremes of the byte sums, blocks of rows on
/// threads. Darkness falls as the sum grows, so the page's lightest and
/// darkest pixels are those of the smallest and largest sums.
DarknessStretch darkness_stretch(const Picture& pg, int threads) {
  const int W = pg.W, H = pg.H;
  const bool one = pg.image.channels == 1;
  const int blocks = block_count(threads, 0, H, 64);
  std::vector<int> lows(static_cast<std::size_t>(blocks), 766), highs(lows.size(), -1);
  parallel_blocks(
      threads, 0, H,
      [&](int i, int y0, int y1) {
        int lo = 766, hi = -1;
        for (int y = y0; y < y1; y++) {
          const unsigned char* p = pg.image[y];
          if (one) {
            for (int x = 0; x < W; x++) {
              lo = p[x] < lo ? p[x] : lo;
              hi = p[x] > hi ? p[x] : hi;
            }
            continue;
          }
          for (int x = 0; x < W; x++, p += 3) {
            const int sum = p[0] + p[1] + p[2];
            lo = sum < lo ? sum : lo;
            hi = sum > hi ? sum : hi;
          }
        }
        lows[i] = one && lo < 766 ? 3 * lo : lo;
        highs[i] = one && hi >= 0 ? 3 * hi : hi;
      },
      64);
  const int smin = *std::min_element(lows.begin(), lows.end());
  const int smax = *std::max_element(highs.begin(), highs.end());
  DarknessStretch s;
  if (H > 0 && W > 0 && smax > smin) {
    const double vmin = static_cast<float>(255.0 - smax / 3.0), vmax = static_cast<float>(255.0 - smin / 3.0);
    s.low = vmin;
    s.range = vmax - vmin;
    s.stretched = true;
  }
  return s;
}

/// image_to_grey: darkness = 255 - mean of the three bytes, then a stretch so
/// that the lightest pixel is 0 and the darkest 255 (darkness_stretch). The
/// min and max are taken on the stored single-precision values. A page of
/// one grey level keeps its darkness unstretched: stretching it would divide
/// 0 by 0 and make z all NaN.
///
/// The darkness depends only on the byte sum (0..765), so it and its stretch
/// are looked up in a table of the same single- and double-precision values
/// that a per-pixel evaluation gives. A grey picture's byte g stands for the
/// sum 3 g of its three equal bytes. Blocks of rows run on `threads` threads.
void image_to_grey(Picture& pg, int threads) {
  const int W = pg.W, H = pg.H;
  const PlaneRows z = pg.z;
  const bool one = pg.image.channels == 1;
  const DarknessStretch stretch = darkness_stretch(pg, threads);
  float grey[766];
  for (int sum = 0; sum < 766; sum++) grey[sum] = stretch.of_sum(sum);
  parallel_for(
      threads, 0, H,
      [&](int y0, int y1) {
        for (int y = y0; y < y1; y++) {
          const unsigned char* p = pg.image[y];
          float* zr = z[y];
          if (one)
            for (int x = 0; x < W; x++) zr[x] = grey[3 * p[x]];
          else
            for (int x = 0; x < W; x++, p += 3) zr[x] = grey[p[0] + p[1] + p[2]];
        }
      },
      16);
  zero_shear(pg);
}

/// grey_to_image: brightness_of each cell (cells the warp left empty, NaN,
/// become white), into every channel of the pixel. Blocks of rows on threads.
void grey_to_image(Picture& pg, int threads) {
  const int W = pg.W, H = pg.H;
  parallel_for(
      threads, 0, H,
      [&](int y0, int y1) {
        for (int y = y0; y < y1; y++) {
          unsigned char* p = pg.image[y];
          const float* zr = pg.zo[y];
          if (pg.image.channels == 1) brightness_row(zr, p, W);
          else
            for (int x = 0; x < W; x++, p += 3) p[0] = p[1] = p[2] = brightness_of(zr[x]);
        }
      },
      16);
}

}  // namespace stavefix
