// Conversions between the pixel buffer and the grey planes: image_to_grey at
// the start of a page, grey_to_image after the warp.
#include "driver/convert.hpp"

#include <cmath>
#include <limits>


namespace stavefix {

/// image_to_grey: darkness = 255 - mean of the three bytes, then a stretch so
/// that the lightest pixel is 0 and the darkest 255. The min and max are taken
/// on the stored single-precision values. A page of one grey level keeps its
/// darkness unstretched: stretching it would divide 0 by 0 and make z all NaN.
void image_to_grey(Page& pg) {
  const int W = pg.W, H = pg.H;
  const PlaneRows z = pg.z, zx = pg.zx, zy = pg.zy;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  double vmin = 256.0, vmax = -1.0;
  for (int y = 0; y < H; y++) {
    const unsigned char* p = pg.image[y];
    float* zr = z[y];
    for (int x = 0; x < W; x++, p += 3) {
      int sum = p[0] + p[1] + p[2];
      float v = static_cast<float>(255.0 - sum / 3.0);
      zr[x] = v;
      if (v > vmax) vmax = v;
      if (v < vmin) vmin = v;
      zx[y][x] = 0.0f;
      zy[y][x] = nan;
    }
  }
  if (!(vmax > vmin)) return;
  const double range = vmax - vmin;
  for (int y = 0; y < H; y++) {
    float* zr = z[y];
    for (int x = 0; x < W; x++) zr[x] = static_cast<float>((zr[x] - vmin) / range * 255.0);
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
