// The five-line groups of one seeding column, found from the plane alone.
#pragma once

#include <vector>

#include "core/page.hpp"

namespace stavefix {

// Scans column x from the bottom up for groups of five evenly spaced lines;
// appends each completed group's rows (lowest line first) to out, in the
// order found, and returns how many. Reads only the plane, never the stave
// list, so columns can be scanned in any order and on any thread.
int column_groups(PlaneRows z, int x, int H, std::vector<double>& out);

}  // namespace stavefix
