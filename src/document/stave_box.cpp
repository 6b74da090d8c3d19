// stave_box: where the staves landed on the warped plane.
#include <algorithm>
#include <cmath>

#include "document/document.hpp"

namespace stavefix {

/// A stave's centre at column x of the page as read moves by the field there:
/// it lands at (x + zx, y + zy) of the source pixel under it. Its ends and
/// middle bound it (the warp leaves it level), two spacings above and below
/// the centre row.
Box stave_box(const Page& pg) {
  Box b{pg.W, pg.H, 0, 0};
  for (int s = 0; s < pg.nstv; ++s) {
    const int ends[3] = {pg.xl[s], (pg.xl[s] + pg.xr[s]) / 2, pg.xr[s]};
    const double half = 2.0 * pg.spacing[s] + 1.0;
    for (int x : ends) {
      if (x < 0 || x >= pg.W) continue;
      const double yc = pg.yf[s][x];
      if (std::isnan(yc)) continue;
      const int y = std::clamp(static_cast<int>(std::lround(yc)), 0, pg.H - 1);
      const double ly = yc + pg.zy[y][x];
      const double lx = x + pg.zx[y][x];
      b.x0 = std::min(b.x0, static_cast<int>(std::floor(lx)));
      b.x1 = std::max(b.x1, static_cast<int>(std::ceil(lx)) + 1);
      b.y0 = std::min(b.y0, static_cast<int>(std::floor(ly - half)));
      b.y1 = std::max(b.y1, static_cast<int>(std::ceil(ly + half)) + 1);
    }
  }
  if (b.x0 >= b.x1 || b.y0 >= b.y1) return Box{};
  return Box{std::max(0, b.x0), std::max(0, b.y0), std::min(pg.W, b.x1), std::min(pg.H, b.y1)};
}

}  // namespace stavefix
