// The warp's walk over the page: landing grid of every source pixel, half-way
// points, the four sub-cells, the crushed-grid check, then coverage and deposit.
#include "warp/warp.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "warp/common.hpp"
#include "warp/coverage.hpp"
#include "warp/deposit.hpp"
#include "warp/pause.hpp"

namespace stavefix {

namespace {

// Where a source pixel lands: column + zx and row + zy, each summed in single
// precision and then widened; its state tells a NaN displacement (BAD) and a
// point so far out (FAR, |x| or |y| at least 2^28, or infinite) that the
// sub-cells around it must be checked before their corners become cell indices.
struct Landing {
  double x, y;
  std::uint8_t state;
};
constexpr std::uint8_t BAD = 1, FAR = 2;

/// The state bits of a landing point.
inline std::uint8_t state_of(double x, double y, bool bad) {
  const bool far = !(std::fabs(x) < 0x1p28) | !(std::fabs(y) < 0x1p28);
  return static_cast<std::uint8_t>((bad ? BAD : 0) | (far ? FAR : 0));
}

// One row of landing points, padded: entry c + 1 holds column c, entries 0 and
// W + 1 the pixels one step beyond the left and right borders.
using LandingRow = Landing[LINEPIX + 2];

// Three rows in turn, by row index modulo 3, and the rows one step beyond the
// top and bottom borders.
LandingRow ring[3], beyond_top, beyond_bottom;

/// Landing points of page row r, moved by dy rows (the border extrapolation,
/// in double precision after the single-precision sum), with the side pads.
void land_row(LandingRow& out, PlaneRows zx, PlaneRows zy, int r, int W, double dy) {
  const float fr = static_cast<float>(r);
  for (int c = 0; c < W; ++c) {
    const float dx = zx[r][c], dyf = zy[r][c];
    Landing& p = out[c + 1];
    p.x = static_cast<float>(c) + dx;
    p.y = fr + dyf;
    if (dy != 0) p.y += dy;
    p.state = state_of(p.x, p.y, std::isnan(dx) || std::isnan(dyf));
  }
  out[0] = out[1];
  out[0].x -= 1;
  out[0].state = state_of(out[0].x, out[0].y, out[1].state & BAD);
  out[W + 1] = out[W];
  out[W + 1].x += 1;
  out[W + 1].state = state_of(out[W + 1].x, out[W + 1].y, out[W].state & BAD);
}

/// Reports a sub-cell whose grid has folded over, then pauses; the caller goes on.
[[gnu::cold]] [[gnu::noinline]] void crushed_report(const int c[3], const int r[3],
                                                    const double cx[4], const double cy[4]) {
  std::fprintf(stderr, "Crushed grid: %d %d %d %d %d %d\n", c[0], c[1], c[2], r[0], r[1], r[2]);
  std::fprintf(stderr, "(%g,%g)(%g,%g)(%g,%g)(%g,%g)\n", cx[TL], cy[TL], cx[TR], cy[TR], cx[BL],
               cy[BL], cx[BR], cy[BR]);
  wait_for_key();
}

}  // namespace

void warp(PlaneRows z, PlaneRows zo, PlaneRows zx, PlaneRows zy, int W, int H) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) zo[y][x] = nan;

  const WarpPage pg{z, zx, zy, W, H};
  if (H > 0) land_row(ring[0], zx, zy, 0, W, 0);
  for (int i = 0; i < H; ++i) {
    const int r[3] = {i == 0 ? i : i - 1, i, i == H - 1 ? i : i + 1};
    // Rows above, at and below the pixel's row; a clamped neighbour stands for
    // the pixel one step beyond the border.
    if (i + 1 < H) land_row(ring[(i + 1) % 3], zx, zy, i + 1, W, 0);
    if (i == 0) land_row(beyond_top, zx, zy, 0, W, -1);
    if (i == H - 1) land_row(beyond_bottom, zx, zy, i, W, 1);
    const Landing* rows[3] = {i == 0 ? beyond_top : ring[(i + 2) % 3], ring[i % 3],
                              i == H - 1 ? beyond_bottom : ring[(i + 1) % 3]};

    for (int j = 0; j < W; ++j) {
      const float zv = z[i][j];
      if (std::isnan(zv)) continue;
      // A pixel contributes only when all nine landing points are defined.
      unsigned state = 0;
      for (int a = 0; a < 3; ++a)
        state |= rows[a][j].state | rows[a][j + 1].state | rows[a][j + 2].state;
      if (state & BAD) continue;
      // Landing points within 2^28 keep every corner within 2^28 + 1: on the grid.
      const bool near = !(state & FAR);

      // Half-way points between each landing point and the pixel's own (which
      // stays as it is), then the cell frame and the cells.
      const double X11 = rows[1][j + 1].x, Y11 = rows[1][j + 1].y;
      double hx[3][3], hy[3][3];
      GridPoint P[3][3];
      bool all_ok = true;
      for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) {
          hx[a][b] = (X11 + rows[a][j + b].x) / 2;
          hy[a][b] = (Y11 + rows[a][j + b].y) / 2;
          GridPoint& p = P[a][b];
          p.x = hx[a][b] + 0.5;
          p.y = hy[a][b] + 0.5;
          const bool ok = near || (on_grid(p.x) & on_grid(p.y));
          all_ok &= ok;
          p.col = cell_of(ok ? p.x : 0.0);
          p.row = cell_of(ok ? p.y : 0.0);
          p.key = cell_key(p.row, p.col);
        }
      }

      for (int a = 0; a < 2; ++a) {
        for (int b = 0; b < 2; ++b) {
          const GridPoint& tl = P[a][b];
          const GridPoint& tr = P[a][b + 1];
          const GridPoint& bl = P[a + 1][b];
          const GridPoint& br = P[a + 1][b + 1];
          if (((hx[a][b] > hx[a + 1][b + 1]) & (hy[a][b] > hy[a + 1][b + 1])) |
              ((hx[a + 1][b] > hx[a][b + 1]) & (hy[a][b + 1] > hy[a + 1][b]))) {
            const int c[3] = {j == 0 ? j : j - 1, j, j == W - 1 ? j : j + 1};
            const double cx[4] = {hx[a + 1][b + 1], hx[a + 1][b], hx[a][b], hx[a][b + 1]};
            const double cy[4] = {hy[a + 1][b + 1], hy[a + 1][b], hy[a][b], hy[a][b + 1]};
            crushed_report(c, r, cx, cy);
          }
          // A corner beyond any cell index lies off the page: nothing to deposit.
          if (!all_ok && !(on_grid(tl.x) & on_grid(tl.y) & on_grid(tr.x) & on_grid(tr.y) &
                           on_grid(bl.x) & on_grid(bl.y) & on_grid(br.x) & on_grid(br.y)))
            continue;
          if (common_subcell(br, bl, tl, tr, zv, zo, W, H)) continue;

          // Every other sub-cell: the full coverage and deposit.
          const GridPoint* q[4] = {&br, &bl, &tl, &tr};
          SubCell cell;
          double qx[4], qy[4];
          for (int k = 0; k < 4; ++k) {
            qx[k] = q[k]->x;
            qy[k] = q[k]->y;
            cell.col[k] = q[k]->col;
            cell.row[k] = q[k]->row;
          }
          cover_cells(qx, qy, i, j, pg, cell);
          deposit(cell, i, j, zv, zo, W, H);
        }
      }
    }
  }
}

}  // namespace stavefix
