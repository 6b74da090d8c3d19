// stave_box: where the staves landed on the warped plane.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/median.hpp"
#include "document/document.hpp"

namespace stavefix {

/// A stave's centre at column x of the page as read moves by the field there:
/// it lands at (x + zx, y + zy) of the source pixel under it. Its ends and
/// middle bound it (the warp leaves it level), two spacings above and below
/// the centre row. With typical_ends the box spans the median ends (a
/// stave that ran on into a facing page's lines does not widen it). The box
/// is cut to the plane; empty when nothing of it lies on the plane.
Box stave_box(const Picture& pic, const StaveList& st, bool typical_ends) {
  Box b{pic.W, pic.H, 0, 0};
  std::vector<int> lefts, rights;
  for (int s = 0; s < st.stave_count; ++s) {
    const int ends[3] = {st.xl[s], (st.xl[s] + st.xr[s]) / 2, st.xr[s]};
    const double half = 2.0 * st.spacing[s] + 1.0;
    for (int i = 0; i < 3; ++i) {
      const int x = ends[i];
      if (x < 0 || x >= pic.W) continue;
      const double measured_centre = st.smooth_centre[s][x];
      if (std::isnan(measured_centre)) continue;
      const int y = std::clamp(static_cast<int>(std::lround(measured_centre)), 0, pic.H - 1);
      const double ly = measured_centre + pic.zy[y][x];
      const double lx = x + pic.zx[y][x];
      if (i == 0) lefts.push_back(static_cast<int>(std::floor(lx)));
      if (i == 2) rights.push_back(static_cast<int>(std::ceil(lx)) + 1);
      b.y0 = std::min(b.y0, static_cast<int>(std::floor(ly - half)));
      b.y1 = std::max(b.y1, static_cast<int>(std::ceil(ly + half)) + 1);
    }
  }
  if (lefts.empty() || rights.empty()) return Box{};
  b.x0 = typical_ends ? upper_median(lefts.begin(), lefts.end()) : *std::min_element(lefts.begin(), lefts.end());
  b.x1 = typical_ends ? upper_median(rights.begin(), rights.end())
                      : *std::max_element(rights.begin(), rights.end());
  if (b.x0 >= b.x1 || b.y0 >= b.y1) return Box{};
  // Only the part on the plane: staves the field moved off it (past an edge)
  // leave an empty box, never one whose far side lies before its near one.
  const Box on{std::max(0, b.x0), std::max(0, b.y0), std::min(pic.W, b.x1), std::min(pic.H, b.y1)};
  if (on.x0 >= on.x1 || on.y0 >= on.y1) return Box{};
  return on;
}

}  // namespace stavefix
