// The warp's coverage of one sub-cell from its corner points, as the walk does
// it, for the coverage tests: cell indices from the corners, then cover_cells.
#pragma once

#include "warp/coverage.hpp"

namespace stavefix {

/// Splits the sub-cell with corners (px[k], py[k]) in the cell frame, order BR,
/// BL, TL, TR, of source pixel (row i, column j). A corner that is not finite
/// or lies absurdly far off the page (not on_grid) puts the whole sub-cell off
/// the page: false, nothing to deposit, no report. Ends the run with status 1
/// on the span limits and on a corner pattern that no rule covers.
inline bool cover(const double px[4], const double py[4], int i, int j, const WarpPage& pg,
                  SubCell& c) {
  for (int k = 0; k < 4; ++k)
    if (!on_grid(px[k]) || !on_grid(py[k])) return false;
  for (int k = 0; k < 4; ++k) {
    c.col[k] = cell_of(px[k]);
    c.row[k] = cell_of(py[k]);
  }
  cover_cells(px, py, i, j, pg, c);
  return true;
}

}  // namespace stavefix
