// The blank-box test of the tracker: is there ink in a box of rows and
// columns ahead of the current column, or does the page edge come first?
#include <cstdlib>

#include "staves/staves.hpp"

namespace stavefix {

/// Visits columns column..column+span (away from the start) over rows
/// row-h..row+h: 0 at the first ink above 64, 2 when the page edge comes
/// first, 1 for a blank box. Rows outside the page are skipped.
int blank_box(PlaneRows plane, int row, int column, int half_height, int span, int height,
         int width) {
  const int h = std::abs(half_height);
  const int step = (span >= 0) ? 1 : -1;
  const int ncol = std::abs(span) + 1;
  const int y0 = (row - h < 0) ? 0 : row - h;
  const int y1 = (row + h > height - 1) ? height - 1 : row + h;
  int x = column;
  for (int i = 0; i < ncol; ++i, x += step) {
    if (step > 0 ? x >= width : x < 0) return 2;
    if (x < 0 || x >= width) continue;  // a start behind the page: nothing to read
    for (int y = y0; y <= y1; ++y) {
      if (plane[y][x] > 64) return 0;
    }
  }
  return 1;
}

}  // namespace stavefix
