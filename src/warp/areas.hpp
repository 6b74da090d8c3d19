// The closed-form area primitives of the warp, inline so that the compiler
// folds them into each rule. Points are in the frame of one grid point: the
// cell boundaries through it are x = 0 and y = 0.
#pragma once

#include <cmath>

namespace stavefix {

/// Prints the negative side-part report (kept out of line: cold).
[[gnu::cold]] [[gnu::noinline]] void side_area_report(double r, int type, double x0, double y0, double x1,
                                                double y1, double x2, double y2, double x3,
                                                double y3);

/// tr1 ("triangle 1"): the corner triangle, the part of triangle P0P1P2 on
/// P0's side of x = 0 (type 1) or y = 0 (type 2).
///   x0, y0  P0, alone on its side of the boundary
///   x1, y1  P1, across the boundary
///   x2, y2  P2, across the boundary
///   type    1: the boundary x = 0; 2: the boundary y = 0
inline double tr1(double x0, double y0, double x1, double y1, double x2, double y2,
                       int type) {
  if (type == 1)
    return std::fabs(((y0 - y2) * x0 / (x0 - x2) + x0 / (x0 - x1) * (y1 - y0)) * x0 / 2);
  return std::fabs(((x2 - x0) * y0 / (y0 - y2) + y0 / (y0 - y1) * (x0 - x1)) * y0 / 2);
}

/// tr2 ("triangle 2"): the axis triangle between both boundaries and the
/// line P0P1.
///   x0, y0  P0, in one quadrant
///   x1, y1  P1, in the diagonally opposite quadrant
inline double tr2(double x0, double y0, double x1, double y1) {
  const double a = std::fabs(x0);
  const double b = std::fabs(y0);
  const double c = std::fabs(x1);
  const double d = std::fabs(y1);
  const double f = a * d - b * c;
  return f * f / (a + c) / (b + d) / 2;
}

/// corner_area: the corner region (rc1 in the rule table's notation), P0's quadrant bounded by both
/// boundaries and the edges P0P1 and P0P2.
///   x0, y0  P0, the corner inside the region
///   x1, y1  P1, whose edge from P0 crosses x = 0
///   x2, y2  P2, whose edge from P0 crosses y = 0
inline double corner_area(double x0, double y0, double x1, double y1, double x2, double y2) {
  return std::fabs(x0) * std::fabs(x0 * y1 - y0 * x1) / std::fabs(x0 - x1) / 2 +
         std::fabs(y0) * std::fabs(y0 * x2 - x0 * y2) / std::fabs(y0 - y2) / 2;
}

/// Signed part of P0P1P2P3 on the side of one boundary named by type, without
/// the report (for callers that check the sign themselves).
inline double side_area_value(double x0, double y0, double x1, double y1, double x2, double y2,
                        double x3, double y3, int type) {
  double t1, t2, t3;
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
  return (t1 + t2) + t3;
}

/// side_area: the side part (rc2 in the rule table's notation), the signed area of the part of the
/// quadrilateral P0P1P2P3 on the side of one boundary that holds the two
/// vertices named by type; a negative result is reported and
/// returned as it is.
///   x0, y0 .. x3, y3  the four corners in the order BR, BL, TL, TR
///   type              1: right of x = 0 (P0, P3); 2: below y = 0 (P0, P1);
///                     3: left of x = 0 (P1, P2); 4: above y = 0 (P2, P3)
inline double side_area(double x0, double y0, double x1, double y1, double x2, double y2,
                       double x3, double y3, int type) {
  const double r = side_area_value(x0, y0, x1, y1, x2, y2, x3, y3, type);
  if (r < 0) side_area_report(r, type, x0, y0, x1, y1, x2, y2, x3, y3);
  return r;
}

}  // namespace stavefix
