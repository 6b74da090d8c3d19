// The last step for a sub-cell: the area checks with their reports, the page
// range check and the deposit of the shares into the output plane.
#pragma once

#include "driver/store.hpp"
#include "warp/coverage.hpp"

namespace stavefix {

/// Checks the slots of sub-cell c of source pixel (row i, column j) and adds
/// its shares of the quarter value zv / 4 into zo.
void deposit(const SubCell& c, int i, int j, float zv, PlaneRows zo, int W, int H);

}  // namespace stavefix
