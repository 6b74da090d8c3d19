// One sub-cell of a displaced pixel split among the output cells it covers:
// corner cells, span limits, grid point, total area and the rule's area slots.
#pragma once

#include <cmath>

#include "core/plane.hpp"
#include "warp/rule_table.hpp"

namespace stavefix {

// The page being warped, for the diagnostics that show the source pixel's
// neighbourhood and for the page-edge range check.
struct WarpPage {
  PlaneRows z, zx, zy;
  int W, H;
};

// A sub-cell after coverage. All per-corner arrays use the order BR, BL, TL, TR.
struct SubCell {
  int col[4], row[4];      // corner cells
  double x[4], y[4];       // corners relative to the grid point
  int gx, gy;              // the grid point
  double A;                // signed total area, positive for the normal order
  double s[4];             // area slots
  int trow[4], tcol[4];    // target cell of each slot
  int rule;                // rule number 1 to 52 that applied
  int kase;                // index of its case that applied, from 0
};

/// The span report ("NY" or "NX") with the source pixel's neighbourhood; ends the run.
[[noreturn]] [[gnu::cold]] void span_report(const char* axis, const SubCell& c, int i, int j,
                                            const WarpPage& pg);

/// The report for a corner pattern that no rule covers; ends the run.
[[noreturn]] [[gnu::cold]] void undefined_report(const SubCell& c, int i, int j);

/// Fills the slots of the sub-cell by rule index n (0 to 51) and its first case that holds.
void apply_rule(int n, SubCell& c);

/// True when a cell-frame coordinate is finite and small enough (|v| < 2^30)
/// to become a cell index; differences and sums of such indices fit in an int.
inline bool on_grid(double v) { return std::fabs(v) < 0x1p30; }

/// Output cell index of a cell-frame coordinate: truncation toward zero, one
/// less for negative values (so -1.0 gives -2, as the warp has always done).
/// Only for coordinates on_grid.
inline int cell_of(double v) {
  const int t = static_cast<int>(v);
  return t - (v < 0);
}

/// The grid line nearest to the mean of four coordinates whose sum is s.
inline int grid_of(double s) {
  return s < -2 ? static_cast<int>(s / 4 - 0.5) : static_cast<int>(s / 4 + 0.5);
}

/// The span limits on the corner cells: a sub-cell may cover at most two rows
/// and two columns of output cells; beyond that the run ends with a report.
inline void check_span(const SubCell& c, int i, int j, const WarpPage& pg) {
  if (c.row[BR] - c.row[TL] > 1 || c.row[BL] - c.row[TR] > 1) span_report("NY", c, i, j, pg);
  if (c.col[BR] - c.col[TL] > 1 || c.col[TR] - c.col[BL] > 1) span_report("NX", c, i, j, pg);
}

/// Signed area of a sub-cell from its corners relative to the grid point,
/// positive for the normal corner order; the sum is evaluated left to right.
inline double subcell_area(double xbr, double ybr, double xbl, double ybl, double xtl, double ytl,
                           double xtr, double ytr) {
  return (xbr * ybl - xbl * ybr + xbl * ytl - xtl * ybl + xtl * ytr - xtr * ytl + xtr * ybr -
          xbr * ytr) /
         2;
}

/// Cuts the sub-cell at the grid point nearest to its centre: the corners
/// relative to it, the signed area, and every slot empty aiming at its corner's cell.
inline void place(const double px[4], const double py[4], SubCell& c) {
  c.gx = grid_of(px[BR] + px[BL] + px[TL] + px[TR]);
  c.gy = grid_of(py[BR] + py[BL] + py[TL] + py[TR]);
  for (int k = 0; k < 4; ++k) {
    c.x[k] = px[k] - c.gx;
    c.y[k] = py[k] - c.gy;
  }
  c.A = subcell_area(c.x[BR], c.y[BR], c.x[BL], c.y[BL], c.x[TL], c.y[TL], c.x[TR], c.y[TR]);
  for (int k = 0; k < 4; ++k) {
    c.s[k] = 0;
    c.trow[k] = c.row[k];
    c.tcol[k] = c.col[k];
  }
}

/// Coverage of a sub-cell whose corner cells are already in c: span limits,
/// grid point and area, then the first rule that holds. Ends the run on the
/// span limits and on a corner pattern that no rule covers.
inline void cover_cells(const double px[4], const double py[4], int i, int j, const WarpPage& pg,
                        SubCell& c) {
  check_span(c, i, j, pg);
  place(px, py, c);
  const int n = find_rule(c.row, c.col);
  if (n < 0) undefined_report(c, i, j);
  apply_rule(n, c);
}

}  // namespace stavefix
