// The five-line groups of one seeding column: staff lines found from the
// plane alone (no stave list), grouped by their gaps.
#include "staves/column_groups.hpp"

#include <cmath>

#include "staves/cell.hpp"

namespace stavefix {

namespace {

/// True when the cell at c (row y of a column; rows `step` floats apart) is
/// a staff line: ink on it (above 64), paper (below 64) 5 rows above and
/// below, and no row within 5 above it as dark and none within 5 below it
/// darker (the topmost maximum of its window of 11 rows; NaN rows count as
/// lighter). Rows y-5..y+5 must lie on the page. The ink test comes first:
/// it rejects almost every row with one read.
inline bool is_line(const float* c, std::ptrdiff_t step) {
  const float v = *c;
  if (!(v > 64) || !(c[-5 * step] < 64) || !(c[5 * step] < 64)) return false;
  for (int r = -4; r < 0; ++r)
    if (c[r * step] >= v) return false;
  for (int r = 1; r < 5; ++r)
    if (c[r * step] > v) return false;
  return true;
}

/// Sub-pixel row of the line whose plateau starts at row y: the middle of the
/// plateau, shifted towards the darker neighbour.
double line_row(PlaneRows z, int x, int y, int H) {
  const float M = cell(z, y, x, H);
  int e = y + 1;
  while (e < y + 5 && cell(z, e, x, H) == M) ++e;
  const float above = cell(z, y - 1, x, H);
  const float below = cell(z, e, x, H);
  const float diff = below - above;  // single precision, the rest in double
  return (y + e - 1) / 2.0 +
         (e - y + 1) * static_cast<double>(diff) /
             (2.0 * static_cast<double>(M) - static_cast<double>(below) -
              static_cast<double>(above)) /
             4;
}

}  // namespace

/// column_groups: a group is five lines whose gaps (at most 50 rows) differ
/// by at most 2 from one to the next; an irregular gap starts the group
/// afresh from the two newest lines. Rows 6..H-6 are visited, so every row
/// read lies on the page.
int column_groups(PlaneRows z, int x, int H, std::vector<double>& out) {
  double L[5];
  double g = 0.0;
  int n = 0, found = 0;
  if (H - 6 <= 5) return 0;  // no row to visit
  // The cell of row y, walking up the column.
  const float* c = z[H - 6] + x;
  for (int y = H - 6; y > 5; --y, c -= z.stride) {
    if (!is_line(c, z.stride)) continue;
    const double p = line_row(z, x, y, H);
    L[n] = p;
    if (n == 0) {
      n = 1;
    } else {
      const double gap = L[n - 1] - p;
      if (gap > 50) {
        L[0] = p;
        n = 1;
      } else if (n == 1) {
        g = gap;
        n = 2;
      } else if (std::fabs(gap - g) > 2) {
        // An irregular gap: the two newest lines start the group afresh.
        L[0] = L[n - 1];
        L[1] = p;
        g = gap;
        n = 2;
      } else {
        g = gap;
        if (++n == 5) {
          out.insert(out.end(), L, L + 5);
          ++found;
          n = 0;
        }
      }
    }
  }
  return found;
}

}  // namespace stavefix
