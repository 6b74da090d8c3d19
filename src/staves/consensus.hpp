// Where a stave's own five lines put its centre in one column, read from the
// plane with no help from the tracker: for staves found on a resampled plane
// and for the check that straightening makes no stave less level.
#pragma once

#include "core/page.hpp"

namespace stavefix {

// The offset from `centre` of the centre the five lines of column x agree
// on: each line (centre plus -2..2 spacings) is the darkness-weighted mean
// row within h rows of where the stave puts it; at least min_lines (3 to 5)
// lines within
// `tol` of a straight line in the line number (a spacing off by a little
// tilts it) give the offset at the middle line. False (and offset unset)
// when fewer lines agree.
bool line_consensus(PlaneRows plane, int x, int H, double centre, double spacing, int h, double tol,
                    int min_lines, double* offset);

}  // namespace stavefix
