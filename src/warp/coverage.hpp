// One sub-cell of a displaced pixel split among the output cells it covers:
// corner cells, span limits, grid point, total area and the rule's area slots.
#pragma once

#include "driver/store.hpp"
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

/// Splits the sub-cell with corners (px[k], py[k]) in the cell frame, order BR,
/// BL, TL, TR, of source pixel (row i, column j). Ends the run with status 1 on
/// the span limits and on a corner pattern that no rule covers.
void cover(const double px[4], const double py[4], int i, int j, const WarpPage& pg, SubCell& c);

}  // namespace stavefix
