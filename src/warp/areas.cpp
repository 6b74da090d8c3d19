// The side part's negative-area report, the one piece of the area primitives
// (warp/areas.hpp) kept out of line.
#include "warp/areas.hpp"
#include "warp/report.hpp"

namespace stavefix {

/// Prints the negative side-part report.
void side_area_report(double r, int type, double x0, double y0, double x1, double y1, double x2,
                double y2, double x3, double y3) {
  // The report always shows the terms of the left-side (type 3) cut.
  const double u1 = (x1 + x2) * (y2 - y1) / 2;
  const double u2 = (y0 - y1) * x1 * x1 / (x0 - x1) / 2;
  const double u3 = (y2 - y3) * x2 * x2 / (x3 - x2) / 2;
  report("rc2: %g %d\n(%g,%g)\n(%g,%g)\n(%g,%g)\n(%g,%g)\n%g %g %g\n", r, type, x0, y0,
               x1, y1, x2, y2, x3, y3, u1, u2, u3);
  report_end();
}

}  // namespace stavefix
