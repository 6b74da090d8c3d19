// The level form of one source pixel, for rows whose landing points all have
// zx = 0 and landing rows exact to 2^-23 (see level_row): the same deposits as
// the general form, bit for bit, from a few exact sums.
//
// Why it is exact. With zx = 0 every landing column is the column itself, so
// the corners of sub-cell (a, b) sit at x = j + b/2 (left) and j + (b + 1)/2
// (right): left and right sides are vertical and half a cell apart, in column
// j, the right side of b = 1 exactly on the line x = j + 1. Every landing row
// is a multiple of 2^-23 below 2^20, so each corner row p = (Y11 + Y)/2 + 0.5
// is exact and a multiple of 2^-24, and so is every difference of corner rows
// below 2. The area and the pieces of the common patterns then come out of
// the general formulas without any rounding:
// - one cell (b = 0, one row): A = ((bl - tl) + (br - tr)) / 4, and q * A / A
//   is q, because q * A has at most 24 + 27 significant bits;
// - halves one above the other (b = 0, two rows, grid line g = top row + 1):
//   bottom piece sb = ((br - g) + (bl - g)) / 4, top piece st = -((tl - g) +
//   (tr - g)) / 4, A = sb + st, shares q * sb / A and q * st / A;
// - halves side by side (b = 1, one row): all of A in column j, and a piece
//   of exactly +0 in column j + 1, whose share q * 0 / A is 0 with the sign of q;
// - four quarters (b = 1, two rows): sb and st in column j, +0 pieces in column
//   j + 1.
// The common path would accept each of them (area positive, pieces finite, not
// negative and summing to A) and add them in the order used below. Any other
// sub-cell (corners across a row line along an edge, folds, a target off the
// page, a grey value that is not finite) goes through the general form.
#pragma once

#include <cmath>

#include "warp/general_pixel.hpp"

namespace stavefix {

/// Sub-cell (a, b) of a level row's pixel in the general form, the pixel's
/// general preparation made once (g_ready). Out of line: it is rare.
template <CellSink Sink>
[[gnu::noinline]] void level_fallback(GeneralPixel& g, bool& g_ready,
                                      const Landing* const rows[3], int a, int b, const int r[3],
                                      int i, int j, float zv, const WarpPage& pg, Sink& out) {
  if (!g_ready) {
    g.prepare(rows, j, true);
    g_ready = true;
  }
  g.subcell(a, b, r, i, j, zv, pg, out);
}

/// Source pixel (row i, column j) of a level row: each sub-cell in the level
/// form when it is one of the four plain patterns, else in the general form,
/// in the general order.
template <CellSink Sink>
inline void level_pixel(const Landing* const rows[3], const int r[3], int i, int j, float zv,
                        const WarpPage& pg, Sink& out) {
  const double Y11 = rows[1][j + 1].y;
  double p[3][3];
  int row[3][3];
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) {
      p[a][b] = (Y11 + rows[a][j + b].y) / 2 + 0.5;
      row[a][b] = cell_of(p[a][b]);
    }
  const float q = zv / 4;
  const double qd = q;
  const bool q_ok = std::isfinite(q);
  const double zero_share = qd * 0.0;  // q * (+0) / A for A > 0
  const bool right_ok = j + 1 < pg.W;

  // Sub-cell (a, b) in the level form; false when it is none of the plain patterns.
  auto plain_subcell = [&]<int a, int b>() {
    const int rt = row[a][b], rb = row[a + 1][b];
    const bool plain = q_ok & (row[a][b + 1] == rt) & (row[a + 1][b + 1] == rb) & (rt >= 0) &
                       (rb >= rt) & (rb <= rt + 1) & (rb < pg.H) & (b == 0 || right_ok);
    if (!plain) return false;
    const double tl = p[a][b], tr = p[a][b + 1], bl = p[a + 1][b], br = p[a + 1][b + 1];
    if (rb == rt) {
      const double A = ((bl - tl) + (br - tr)) * 0.25;
      if (!(A > 0)) return false;
      if (b == 1) out.op(rt, j + 1, CellOp::start_and_add, zero_share);
      out.op(rt, j, CellOp::start_and_add, qd);
      return true;
    }
    const double gl = rt + 1;
    const double sb = ((br - gl) + (bl - gl)) * 0.25;
    const double st = -(((tl - gl) + (tr - gl)) * 0.25);
    const double A = sb + st;
    if (b == 1) out.op(rb, j + 1, CellOp::start_and_add, zero_share);
    out.op(rb, j, CellOp::start_and_add, qd * sb / A);
    out.op(rt, j, CellOp::start_and_add, qd * st / A);
    if (b == 1) out.op(rt, j + 1, CellOp::start_and_add, zero_share);
    return true;
  };
  // Any other sub-cell in the general form, in its turn.
  GeneralPixel g;
  bool g_ready = false;
  auto general_subcell = [&](int a, int b) {
    level_fallback(g, g_ready, rows, a, b, r, i, j, zv, pg, out);
  };
  if (!plain_subcell.template operator()<0, 0>()) general_subcell(0, 0);
  if (!plain_subcell.template operator()<0, 1>()) general_subcell(0, 1);
  if (!plain_subcell.template operator()<1, 0>()) general_subcell(1, 0);
  if (!plain_subcell.template operator()<1, 1>()) general_subcell(1, 1);
}

}  // namespace stavefix
