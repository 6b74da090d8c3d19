// Conversions between the pixel buffer and the grey planes: image_to_grey at
// the start of a page, grey_to_image after the warp.
#include "driver/convert.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace stavefix {

/// image_to_grey: darkness = 255 - mean of the three bytes, then a stretch so
/// that the lightest pixel is 0 and the darkest 255. The min and max are taken
/// on the stored single-precision values. A page of one grey level keeps its
/// darkness unstretched: stretching it would divide 0 by 0 and make z all NaN.
///
/// Darkness depends only on the byte sum (0..765) and falls as the sum grows,
/// so the page's extremes are those of the sums, and both the darkness and its
/// stretch are looked up in a table of the same single- and double-precision
/// values that a per-pixel evaluation gives.
void image_to_grey(Page& pg) {
  const int W = pg.W, H = pg.H;
  const PlaneRows z = pg.z, zx = pg.zx, zy = pg.zy;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  int smin = 766, smax = -1;
  for (int y = 0; y < H; y++) {
    const unsigned char* p = pg.image[y];
    for (int x = 0; x < W; x++, p += 3) {
      const int sum = p[0] + p[1] + p[2];
      smin = sum < smin ? sum : smin;
      smax = sum > smax ? sum : smax;
    }
  }
  float dark[766];
  for (int sum = 0; sum < 766; sum++) dark[sum] = static_cast<float>(255.0 - sum / 3.0);
  float grey[766];
  if (H > 0 && W > 0 && smax > smin) {
    const double vmin = dark[smax], vmax = dark[smin];
    const double range = vmax - vmin;
    for (int sum = smin; sum <= smax; sum++)
      grey[sum] = static_cast<float>((dark[sum] - vmin) / range * 255.0);
  } else {
    for (int sum = 0; sum < 766; sum++) grey[sum] = dark[sum];
  }
  for (int y = 0; y < H; y++) {
    const unsigned char* p = pg.image[y];
    float* zr = z[y];
    for (int x = 0; x < W; x++, p += 3) zr[x] = grey[p[0] + p[1] + p[2]];
    std::fill(zx[y], zx[y] + W, 0.0f);
    std::fill(zy[y], zy[y] + W, nan);
  }
}

/// grey_to_image: brightness = 255 - darkness, truncated, in single precision.
/// Cells the warp left empty (NaN) become white.
void grey_to_image(Page& pg) {
  const int W = pg.W, H = pg.H;
  for (int y = 0; y < H; y++) {
    unsigned char* p = pg.image[y];
    const float* zr = pg.zo[y];
    for (int x = 0; x < W; x++, p += 3) {
      float v = zr[x];
      unsigned char g;
      if (std::isnan(v) || v < 0.0f)
        g = 255;
      else if (v > 255.0f)
        g = 0;
      else
        g = static_cast<unsigned char>(static_cast<int>(255.0f - v));
      p[0] = p[1] = p[2] = g;
    }
  }
}

}  // namespace stavefix
