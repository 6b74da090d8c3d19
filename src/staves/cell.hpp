// Reading one grey value of a page column for the stave detector: rows above
// or below the page read as paper, so no search can leave the page.
#pragma once

#include "core/page.hpp"

namespace stavefix {

/// Grey value at (row, x), or 0 (paper) when the row lies outside 0..H-1.
inline float cell(PlaneRows plane, int row, int x, int H) {
  return (row >= 0 && row < H) ? plane[row][x] : 0.0f;
}

}  // namespace stavefix
