// Coverage of one sub-cell, out-of-line parts: the table of compiled rules, and
// the fatal span and configuration reports.
#include "warp/coverage.hpp"

#include <array>
#include <utility>

#include "warp/report.hpp"
#include "warp/rule_eval.hpp"

namespace stavefix {

namespace {

/// Prints the corner cells as (column, row) in the order BR, BL, TL, TR.
void print_cells(const SubCell& c) {
  report("(%d,%d)(%d,%d)(%d,%d)(%d,%d)", c.col[BR], c.row[BR], c.col[BL], c.row[BL],
               c.col[TL], c.row[TL], c.col[TR], c.row[TR]);
}

using ApplyFn = void (*)(SubCell&);

/// One compiled function per rule, indexed like rule_book.
template <std::size_t... N>
constexpr std::array<ApplyFn, NRULES> apply_table(std::index_sequence<N...>) {
  return {&rule_eval::apply<N>...};
}
constexpr std::array<ApplyFn, NRULES> kApply = apply_table(std::make_index_sequence<NRULES>{});

}  // namespace

/// The span report: the corner cells, then the 3 by 3 neighbourhood of the
/// source pixel (bottom row first); positions off the page print "outside"
/// instead of reading beyond the page. Ends the run.
void span_report(const char* axis, const SubCell& c, int i, int j, const WarpPage& pg) {
  report_fatal();
  report("%s is too small: ", axis);
  print_cells(c);
  report("\n");
  for (int di = 1; di >= -1; --di) {
    for (int dj = -1; dj <= 1; ++dj) {
      const int r = i + di, k = j + dj;
      if (r < 0 || r >= pg.H || k < 0 || k >= pg.W) {
        report("(%d %d) outside\n", k, r);
      } else if (di == 0 && dj == 0) {
        report("(%d %d) %g %g %g\n", k, r, pg.z[r][k], pg.zx[r][k], pg.zy[r][k]);
      } else {
        const float dx = pg.zx[r][k] - pg.zx[i][j];
        const float dy = pg.zy[r][k] - pg.zy[i][j];
        report("(%d %d) %g %g %g\n", k, r, pg.z[r][k], dx, dy);
      }
    }
  }
  end_fatal_report(1);
}

/// No rule covers the corner pattern: report it and end the run.
void undefined_report(const SubCell& c, int i, int j) {
  report_fatal();
  report("Undefined configuration: %d %d: ", j, i);
  print_cells(c);
  report("(%g,%g)(%g,%g)(%g,%g)(%g,%g)\n", c.x[BR], c.y[BR], c.x[BL], c.y[BL],
               c.x[TL], c.y[TL], c.x[TR], c.y[TR]);
  end_fatal_report(1);
}

/// Runs rule index n on the sub-cell through its compiled function.
void apply_rule(int n, SubCell& c) { kApply[n](c); }

}  // namespace stavefix
