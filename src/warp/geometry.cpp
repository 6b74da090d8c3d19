// The four closed-form area primitives of the warp: corner triangle, axis
// triangle, corner region and side part, with the side part's negative-area report.
#include "warp/geometry.hpp"

#include "warp/areas.hpp"
#include "warp/report.hpp"

namespace stavefix {

/// Prints the negative side-part report, then waits for a key.
void rc2_report(double r, int type, double x0, double y0, double x1, double y1, double x2,
                double y2, double x3, double y3) {
  // The report always shows the terms of the left-side (type 3) cut.
  const double u1 = (x1 + x2) * (y2 - y1) / 2;
  const double u2 = (y0 - y1) * x1 * x1 / (x0 - x1) / 2;
  const double u3 = (y2 - y3) * x2 * x2 / (x3 - x2) / 2;
  report("rc2: %g %d\n(%g,%g)\n(%g,%g)\n(%g,%g)\n(%g,%g)\n%g %g %g\n", r, type, x0, y0,
               x1, y1, x2, y2, x3, y3, u1, u2, u3);
  report_pause();
}

/// Corner triangle: the part of triangle P0P1P2 on P0's side of x = 0 (type 1)
/// or y = 0 (type 2), with P1 and P2 across that boundary.
double tr1(double x0, double y0, double x1, double y1, double x2, double y2, int type) {
  return tr1_area(x0, y0, x1, y1, x2, y2, type);
}

/// Axis triangle: the triangle between both boundaries and the line P0P1, for
/// P0 and P1 in diagonally opposite quadrants.
double tr2(double x0, double y0, double x1, double y1) { return tr2_area(x0, y0, x1, y1); }

/// Corner region: P0's quadrant bounded by both boundaries, the edge P0P1 (which
/// crosses x = 0) and the edge P0P2 (which crosses y = 0).
double rc1(double x0, double y0, double x1, double y1, double x2, double y2) {
  return rc1_area(x0, y0, x1, y1, x2, y2);
}

/// Side part: signed area of the part of P0P1P2P3 on the side of one boundary
/// that holds the two vertices named by type; reports and pauses when negative.
double rc2(double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3,
           int type) {
  return rc2_area(x0, y0, x1, y1, x2, y2, x3, y3, type);
}

}  // namespace stavefix
