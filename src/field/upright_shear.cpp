// The upright shear: the horizontal displacement that moves every point of a
// leaning vertical to the column where that vertical crosses the middle row,
// so that after the warp the verticals stand square to the level staves.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/parallel.hpp"
#include "field/field.hpp"

namespace stavefix {

/// upright_shear: with the lean bilinear, a vertical's column x(y) follows
/// the linear equation dx/dy = p(y) + q(y) (x - cx), so the vertical that
/// crosses the middle row y0 at x0 lies at x(y) = cx + alpha(y) (x0 - cx) +
/// beta(y) on row y. alpha and beta are integrated from y0 up and down the
/// page one row at a time (the midpoint rule); each row's displacement
/// x0 - x is then linear in x, like a tilt's.
void upright_shear(Page& pg, const LeanModel& m) {
  const int W = pg.W, H = pg.H;
  if (!m.found || W < 1 || H < 1) return;
  std::vector<double> alpha(static_cast<std::size_t>(H)), beta(static_cast<std::size_t>(H));
  // The lean is held past the measured rows (LeanModel::at).
  auto Y = [&](double y) { return (std::clamp(y, m.ylo, m.yhi) - m.cy) / m.h; };
  auto p = [&](double y) { return m.a + m.c * Y(y); };
  auto q = [&](double y) { return (m.b + m.d * Y(y)) / m.w; };
  const int y0 = H / 2;
  alpha[y0] = 1.0;
  beta[y0] = 0.0;
  for (int dir = -1; dir <= 1; dir += 2) {
    double al = 1.0, be = 0.0;
    for (int y = y0 + dir; y >= 0 && y < H; y += dir) {
      const double yp = y - dir, ym = y - 0.5 * dir, h = dir;
      const double am = al + 0.5 * h * q(yp) * al;
      const double bm = be + 0.5 * h * (p(yp) + q(yp) * be);
      al += h * q(ym) * am;
      be += h * (p(ym) + q(ym) * bm);
      alpha[y] = al;
      beta[y] = be;
    }
  }
  const bool fresh = pg.zx.stride == 0;  // zx is the shared zero row: no tilt to add to
  if (fresh) plane_shear(pg);
  const PlaneRows zx = pg.zx;
  const double cx = m.cx;
  parallel_for(
      pg.threads, 0, H,
      [&](int r0, int r1) {
        for (int y = r0; y < r1; y++) {
          const double scale = 1.0 / alpha[y] - 1.0, shift = -beta[y] / alpha[y];
          float* row = zx[y];
          if (fresh) std::memset(row, 0, sizeof(float) * W);
          for (int x = 0; x < W; x++) row[x] += static_cast<float>((x - cx) * scale + shift);
        }
      },
      16);
}

}  // namespace stavefix
