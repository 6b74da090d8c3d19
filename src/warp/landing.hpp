// Landing points: where each source pixel of a row lands, with the side pads
// that stand for the pixels one step beyond the left and right borders.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/plane.hpp"

namespace stavefix {

// Where a source pixel lands: column + zx and row + zy, each summed in single
// precision and then widened; its state tells a NaN displacement (BAD) and a
// point so far out (FAR, |x| or |y| at least 2^28, or infinite) that the
// sub-cells around it must be checked before their corners become cell indices.
struct Landing {
  double x, y;
  std::uint8_t state;
};
constexpr std::uint8_t BAD = 1, FAR = 2;

/// The state bits of a landing point.
inline std::uint8_t state_of(double x, double y, bool bad) {
  const bool far = !(std::fabs(x) < 0x1p28) | !(std::fabs(y) < 0x1p28);
  return static_cast<std::uint8_t>((bad ? BAD : 0) | (far ? FAR : 0));
}

/// Landing points of page row r into out[0 .. W + 1] (entry c + 1 holds column
/// c, entries 0 and W + 1 the pixels beyond the side borders), moved by dy rows
/// (the border extrapolation, in double precision after the single-precision sum).
/// level: the row is level (see row_facts: zx is 0 and every landing row a
/// number below 2^20); on a page less than 2^24 wide each landing column is
/// then the column itself (c + 0 in single precision) and no point is BAD or
/// FAR, so the loop only forms the rows. The landing rows go into ys too (when
/// given, in the same entries), for the level form's column kernels.
inline void land_row(Landing* out, PlaneRows zx, PlaneRows zy, int r, int W, double dy,
                     bool level, double* ys = nullptr) {
  const float fr = static_cast<float>(r);
  const float* rx = zx[r];
  const float* ry = zy[r];
  if (level && W < 0x1000000) {
    for (int c = 0; c < W; ++c) {
      double y = fr + ry[c];
      if (dy != 0) y += dy;
      out[c + 1] = {static_cast<double>(c), y, 0};
      if (ys) ys[c + 1] = y;
    }
  } else {
    for (int c = 0; c < W; ++c) {
      const float dx = rx[c], dyf = ry[c];
      Landing& p = out[c + 1];
      p.x = static_cast<float>(c) + dx;
      p.y = fr + dyf;
      if (dy != 0) p.y += dy;
      p.state = state_of(p.x, p.y, std::isnan(dx) || std::isnan(dyf));
    }
    // Only a level row on a page 2^24 or more wide: kept out of the loop
    // above, which every tilted row takes.
    if (ys)
      for (int c = 0; c < W; ++c) ys[c + 1] = out[c + 1].y;
  }
  if (ys) ys[0] = ys[1], ys[W + 1] = ys[W];
  out[0] = out[1];
  out[0].x -= 1;
  out[0].state = state_of(out[0].x, out[0].y, out[1].state & BAD);
  out[W + 1] = out[W];
  out[W + 1].x += 1;
  out[W + 1].state = state_of(out[W + 1].x, out[W + 1].y, out[W].state & BAD);
}

}  // namespace stavefix
