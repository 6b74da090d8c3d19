// The four closed-form area primitives of the warp: corner triangle, axis
// triangle, corner region and side part, with the side part's negative-area report.
#include "warp/geometry.hpp"

#include <cmath>
#include <cstdio>

#include "warp/pause.hpp"

namespace stavefix {

/// Corner triangle: the part of triangle P0P1P2 on P0's side of x = 0 (type 1)
/// or y = 0 (type 2), with P1 and P2 across that boundary.
double tr1(double x0, double y0, double x1, double y1, double x2, double y2, int type) {
  if (type == 1) {
    return std::fabs(((y0 - y2) * x0 / (x0 - x2) + x0 / (x0 - x1) * (y1 - y0)) * x0 / 2);
  }
  return std::fabs(((x2 - x0) * y0 / (y0 - y2) + y0 / (y0 - y1) * (x0 - x1)) * y0 / 2);
}

/// Axis triangle: the triangle between both boundaries and the line P0P1, for
/// P0 and P1 in diagonally opposite quadrants.
double tr2(double x0, double y0, double x1, double y1) {
  const double a = std::fabs(x0);
  const double b = std::fabs(y0);
  const double c = std::fabs(x1);
  const double d = std::fabs(y1);
  const double f = a * d - b * c;
  return f * f / (a + c) / (b + d) / 2;
}

/// Corner region: P0's quadrant bounded by both boundaries, the edge P0P1 (which
/// crosses x = 0) and the edge P0P2 (which crosses y = 0).
double rc1(double x0, double y0, double x1, double y1, double x2, double y2) {
  return std::fabs(x0) * std::fabs(x0 * y1 - y0 * x1) / std::fabs(x0 - x1) / 2 +
         std::fabs(y0) * std::fabs(y0 * x2 - x0 * y2) / std::fabs(y0 - y2) / 2;
}

/// Side part: signed area of the part of P0P1P2P3 on the side of one boundary
/// that holds the two vertices named by type; reports and pauses when negative.
double rc2(double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3,
           int type) {
  double t1 = 0, t2 = 0, t3 = 0;
  switch (type) {
    case 1:
      t1 = (x0 + x3) * (y0 - y3) / 2;
      t2 = (y1 - y0) * x0 * x0 / (x0 - x1) / 2;
      t3 = (y3 - y2) * x3 * x3 / (x3 - x2) / 2;
      break;
    case 2:
      t1 = (x0 - x1) * (y0 + y1) / 2;
      t2 = (x3 - x0) * y0 * y0 / (y0 - y3) / 2;
      t3 = (x1 - x2) * y1 * y1 / (y1 - y2) / 2;
      break;
    case 3:
      t1 = (x1 + x2) * (y2 - y1) / 2;
      t2 = (y0 - y1) * x1 * x1 / (x0 - x1) / 2;
      t3 = (y2 - y3) * x2 * x2 / (x3 - x2) / 2;
      break;
    default:
      t1 = (x2 - x3) * (y2 + y3) / 2;
      t2 = (x0 - x3) * y3 * y3 / (y0 - y3) / 2;
      t3 = (x2 - x1) * y2 * y2 / (y1 - y2) / 2;
      break;
  }
  const double r = (t1 + t2) + t3;
  if (r < 0) {
    // The report always shows the terms of the left-side (type 3) cut.
    const double u1 = (x1 + x2) * (y2 - y1) / 2;
    const double u2 = (y0 - y1) * x1 * x1 / (x0 - x1) / 2;
    const double u3 = (y2 - y3) * x2 * x2 / (x3 - x2) / 2;
    std::fprintf(stderr, "rc2: %g %d\n(%g,%g)\n(%g,%g)\n(%g,%g)\n(%g,%g)\n%g %g %g\n", r, type, x0,
                 y0, x1, y1, x2, y2, x3, y3, u1, u2, u3);
    wait_for_key();
  }
  return r;
}

}  // namespace stavefix
