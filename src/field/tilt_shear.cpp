// The horizontal shear from the two tilt arguments: each row of the page is
// spread linearly between the destination columns of its two ends.
#include <cstring>

#include "field/field.hpp"

namespace stavefix {

/// tilt_shear: the four corners land at a, b (left edge, top and bottom) and
/// c, d (right edge); rows interpolate between them. A page one pixel wide or
/// high has no edge to tilt (the divisors W - 1, H - 1 are zero): zx = 0.
/// zx becomes the page's own plane.
void tilt_shear(Picture& pic, double tiltL, double tiltR) {
  const int W = pic.W, H = pic.H;
  plane_shear(pic);
  PlaneRows zx = pic.zx;
  if (W < 2 || H < 2) {
    for (int y = 0; y < H; y++) std::memset(zx[y], 0, sizeof(float) * W);
    return;
  }
  const double w1 = W - 1, h1 = H - 1;
  const double a = tiltL > 0 ? tiltL * w1 : 0.0;
  const double b = tiltL > 0 ? 0.0 : -tiltL * w1;
  const double c = tiltR > 0 ? w1 : (1 + tiltR) * w1;
  const double d = tiltR > 0 ? (1 - tiltR) * w1 : w1;
  for (int y = 0; y < H; y++) {
    const double L = ((h1 - y) * a + y * b) / h1;
    const double R = ((h1 - y) * c + y * d) / h1;
    float* row = zx[y];
    for (int x = 0; x < W; x++) row[x] = static_cast<float>(((w1 - x) * L + x * (R - w1)) / w1);
  }
}

}  // namespace stavefix
