// The two area reports of the deposit, "Inf factor" and "Something Wrong...",
// each one diagnostic.
#include "warp/deposit.hpp"

#include "warp/report.hpp"

namespace stavefix {

namespace {

/// The common part of both reports: pixel, corner cells, relative corners, slots.
void print_subcell(const char* what, const SubCell& c, int i, int j) {
  report("%s: %d %d: (%d,%d)(%d,%d)(%d,%d)(%d,%d)(%g,%g)(%g,%g)(%g,%g)(%g,%g) %g %g %g %g", what, j, i, c.col[BR], c.row[BR], c.col[BL], c.row[BL], c.col[TL], c.row[TL],
               c.col[TR], c.row[TR], c.x[BR], c.y[BR], c.x[BL], c.y[BL], c.x[TL], c.y[TL], c.x[TR],
               c.y[TR], c.s[BR], c.s[BL], c.s[TL], c.s[TR]);
}

}  // namespace

/// "Inf factor": pixel, corner cells, relative corners and slots.
void inf_report(const SubCell& c, int i, int j) {
  print_subcell("Inf factor", c, i, j);
  report("\n");
  report_end();
}

/// "Something Wrong...": as above with the slot sum and the area.
void sum_report(const SubCell& c, int i, int j, double S) {
  print_subcell("Something Wrong...", c, i, j);
  report(" %g %g\n", S, c.A);
  report_end();
}

}  // namespace stavefix
