// The general form of one source pixel: half-way points, cell frame and cells
// of its nine landing points, and each of its four sub-cells through the
// crushed-grid check, the common patterns, or the full coverage and deposit.
#pragma once

#include "warp/common.hpp"
#include "warp/coverage.hpp"
#include "warp/deposit.hpp"
#include "warp/landing.hpp"

namespace stavefix {

/// Reports a sub-cell whose grid has folded over; the caller goes on.
[[gnu::cold]] [[gnu::noinline]] void crushed_report(const int c[3], const int r[3],
                                                    const double cx[4], const double cy[4]);

struct GeneralPixel {
  double hx[3][3], hy[3][3];  // half-way points
  GridPoint P[3][3];          // the same in the cell frame, with their cells
  bool all_ok;                // every corner on the grid

  /// Half-way points between each landing point around column j (rows[a][j +
  /// b]) and the pixel's own (which stays as it is), then the cell frame and
  /// the cells; near says that no landing point is FAR.
  void prepare(const Landing* const rows[3], int j, bool near) {
    const double X11 = rows[1][j + 1].x, Y11 = rows[1][j + 1].y;
    all_ok = true;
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
  }

  /// Sub-cell (a, b) of source pixel (row i, column j) with grey value zv; r
  /// holds the neighbour rows for the crushed-grid report.
  template <CellSink Sink>
  [[gnu::always_inline]] void subcell(int a, int b, const int r[3], int i, int j, float zv, const WarpPage& pg,
               Sink& out) const {
    const int W = pg.W, H = pg.H;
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
      return;
    if (common_subcell(br, bl, tl, tr, zv, out, W, H)) return;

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
    deposit(cell, i, j, zv, out, W, H);
  }
};

/// The whole of source pixel (row i, column j) in the general form.
template <CellSink Sink>
[[gnu::always_inline]] inline void general_pixel(const Landing* const rows[3], const int r[3], int i, int j,
                          float zv, const WarpPage& pg, Sink& out) {
  // A pixel contributes only when all nine landing points are defined.
  unsigned state = 0;
  for (int a = 0; a < 3; ++a)
    state |= rows[a][j].state | rows[a][j + 1].state | rows[a][j + 2].state;
  if (state & BAD) return;
  // Landing points within 2^28 keep every corner within 2^28 + 1: on the grid.
  GeneralPixel g;
  g.prepare(rows, j, !(state & FAR));
  for (int a = 0; a < 2; ++a)
    for (int b = 0; b < 2; ++b) g.subcell(a, b, r, i, j, zv, pg, out);
}

}  // namespace stavefix
