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
//   (tr - g)) / 4, A = sb + st, shares q * sb / A and q * st / A (all exact,
//   so A may be formed from the sides and st as A - sb);
// - halves side by side (b = 1, one row): all of A in column j, and a piece
//   of exactly +0 in column j + 1, whose share q * 0 / A is 0 with the sign of q;
// - four quarters (b = 1, two rows): sb and st in column j, +0 pieces in column
//   j + 1.
// The common path would accept each of them (area positive, pieces finite, not
// negative and summing to A) and add them in the order used below.
//
// A sub-cell with one corner across a row line from the other three (the line
// leaves through its top or bottom edge) is the general form's with its search
// left out: no crushed-grid report (the sides are vertical), every corner on
// the grid, the common path declines (the corner cells are not one of its
// patterns), the span limits hold, and the rule is the one the lookup gives for
// the pattern, known when the code is built. Its usual case comes in closed
// form (left_corner_cut, right_corner_cut); any other goes through the rule's
// compiled formulas and the deposit (level_rule_subcell), reports included.
// Any other sub-cell (folds, two rows apart, a target off the page with the
// plain patterns, a grey value that is not finite) goes through the general form.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "warp/general_pixel.hpp"
#include "warp/rule_eval.hpp"

namespace stavefix {

namespace level_detail {

/// The corner-cell pattern bits of rule_book.first for a sub-cell whose corner
/// rows are `rows` above the lowest (bit k for corner k) and whose right
/// corners (BR, TR) are dc columns right of the left ones.
constexpr int pattern(int rows, int dc) { return rows | dc * ((16 << BR) | (16 << TR)); }

/// The rule the lookup finds for row bits `rows` and right-column offset dc.
constexpr int rule_for(int rows, int dc) { return rule_book.first[pattern(rows, dc)]; }

// One corner across the line: alone below it, or alone above it.
constexpr int kBrLow = 1 << BR, kBlLow = 1 << BL;
constexpr int kTrHigh = (1 << BR) | (1 << BL) | (1 << TL), kTlHigh = (1 << BR) | (1 << BL) | (1 << TR);

// The rules these patterns take (a change to the table shows here).
static_assert(rule_for(kTrHigh, 0) == 2 && rule_for(kTlHigh, 0) == 5 &&
              rule_for(kBlLow, 0) == 8 && rule_for(kBrLow, 0) == 11);
static_assert(rule_for(kTrHigh, 1) == 29 && rule_for(kBrLow, 1) == 32 &&
              rule_for(kBlLow, 1) == 41 && rule_for(kTlHigh, 1) == 44);

}  // namespace level_detail

/// The deposit of a covered sub-cell (slots s, targets trow, tcol, area A, in
/// the order BR, BL, TL, TR) when it needs neither report nor care: quarter
/// value finite, area positive, slots finite, not negative and adding up to the
/// area, every target on the page. Then deposit() starts every target and adds
/// each share, a zero slot's share (a signed zero) added only to a cell holding
/// zero, where adding it is the same; so a start and add per slot in slot order
/// gives every cell the same sequence. False, having done nothing, otherwise.
template <CellSink Sink>
inline bool quiet_slots(const double s[4], const int trow[4], const int tcol[4], double A,
                        float zv, Sink& out, int W, int H) {
  const float q = zv / 4;
  const double S = ((s[BR] + s[BL]) + s[TL]) + s[TR];
  bool ok = std::isfinite(q) & (A > 0) & !(std::fabs(S - A) > 1e-6);
  for (int k = 0; k < 4; ++k)
    ok &= (s[k] >= 0) & (s[k] <= DBL_MAX) & (trow[k] >= 0) & (trow[k] < H) & (tcol[k] >= 0) &
          (tcol[k] < W);
  if (!ok) return false;
  for (int k = 0; k < 4; ++k)
    out.op(trow[k], tcol[k], CellOp::start_and_add, static_cast<double>(q) * s[k] / A);
  return true;
}

/// quiet_slots on a covered sub-cell.
template <CellSink Sink>
inline bool quiet_deposit(const SubCell& c, float zv, Sink& out, int W, int H) {
  return quiet_slots(c.s, c.trow, c.tcol, c.A, zv, out, W, H);
}

/// The left sub-cell (b = 0) of pixel column j with one corner alone across a
/// row line, in closed form: `lone` is that corner's row, `beside` the row of
/// the corner on the same top or bottom edge, lone_row and rest_row the cells
/// of the lone corner and of the other three, tl .. br all four rows. Its rule
/// (3, 6, 9 or 12) sets the lone corner's slot to tr1(lone; beside, P2; H),
/// where P2 is the corner on its vertical side, and another slot to A - that.
/// In tr1, x2 - x0 = 0 (P2 on the same side) and y0 - y2 != 0 (other rows), so
/// its first term is a signed zero and the slot is |y0 / (y0 - y1) * (+-0.5) *
/// y0 / 2|, the sign of 0.5 undone by the |.|; A is exact (see above), and so
/// is each relative row. The two other slots are +0 on the cell of the other
/// three; their shares q * 0 / A come after a share q * s / A (s >= 0) on that
/// cell and change nothing. lone_first: the lone corner's slot comes first
/// (BR alone), else the other one does. False, having done nothing, when the
/// general deposit would report or leave something out.
template <CellSink Sink>
inline bool left_corner_cut(double tl, double tr, double bl, double br, double lone,
                            double beside, int lone_row, int rest_row, bool lone_first, int j,
                            float zv, const WarpPage& pg, Sink& out) {
  const float q = zv / 4;
  const int gy = grid_of(br + bl + tl + tr);
  const double y0 = lone - gy, y1 = beside - gy;
  const double s_lone = std::fabs(y0 / (y0 - y1) * 0.5 * y0 / 2);
  const double A = ((bl - tl) + (br - tr)) * 0.25;
  const double s_rest = A - s_lone;
  const bool ok = std::isfinite(q) & (A > 0) & (s_rest >= 0) &
                  !(std::fabs((s_lone + s_rest) - A) > 1e-6) & (lone_row >= 0) &
                  (lone_row < pg.H) & (rest_row >= 0) & (rest_row < pg.H);
  if (!ok) return false;
  const double qd = q;
  if (lone_first) out.op(lone_row, j, CellOp::start_and_add, qd * s_lone / A);
  out.op(rest_row, j, CellOp::start_and_add, qd * s_rest / A);
  if (!lone_first) out.op(lone_row, j, CellOp::start_and_add, qd * s_lone / A);
  return true;
}

/// The right sub-cell (b = 1) of pixel column j with one corner alone across
/// a row line (pattern P), in closed form: the slots of its rule's usual case
/// (rule 30 or 33 with cross > 0, rule 42 or 45 without) from the same
/// primitives on the same relative corners, x = -0.5 on the left and +0 on the
/// right side, which lies on the column line. Two slots come from corner_area with P0
/// on that line, x0 = x2 = +0, P0 and P2 in different rows: both its terms are
/// +0 * |finite| / positive, so those slots are +0 and are written as such.
/// Then quiet_slots. py and r4: the corners' rows and cells (BR, BL, TL, TR).
/// False, having done nothing, for the other case, a negative side part (which
/// the general form reports) or a deposit that needs care.
template <int P, CellSink Sink>
inline bool right_corner_cut(const double py[4], const int r4[4], int j, float zv,
                             const WarpPage& pg, Sink& out) {
  using namespace level_detail;
  const int gy = grid_of(py[BR] + py[BL] + py[TL] + py[TR]);
  const double ybr = py[BR] - gy, ybl = py[BL] - gy, ytl = py[TL] - gy, ytr = py[TR] - gy;
  constexpr double xl = -0.5, xr = 0.0;
  const double A = ((py[BL] - py[TL]) + (py[BR] - py[TR])) * 0.25;
  double s[4] = {0, 0, 0, 0};
  int trow[4] = {r4[BR], r4[BL], r4[TL], r4[TR]};
  const int tcol[4] = {j + 1, j, j, j + 1};
  double side = 0;  // the side part, reported by the general form when negative
  if constexpr (P == kBrLow) {  // rule 33, cross(BR, BL) > 0
    if (!(xr * ybl - xl * ybr > 0)) return false;
    s[BL] = tr2(xr, ybr, xl, ybl);
    side = side_area_value(xr, ybr, xl, ybl, xl, ytl, xr, ytr, 3);
    s[TL] = side - s[BL];
    trow[BL] += 1;
  } else if constexpr (P == kBlLow) {  // rule 42, otherwise
    if (xr * ybl - xl * ybr > 0) return false;
    s[TL] = corner_area(xl, ytl, xr, ytr, xl, ybl) - tr2(xr, ybr, xl, ybl);
    side = side_area_value(xr, ybr, xl, ybl, xl, ytl, xr, ytr, 1);
    s[TR] = side;
    s[BL] = tr1(xl, ybl, xr, ybr, xl, ytl, 2);
  } else if constexpr (P == kTrHigh) {  // rule 30, cross(TL, TR) > 0
    if (!(xl * ytr - xr * ytl > 0)) return false;
    s[TL] = tr2(xl, ytl, xr, ytr);
    side = side_area_value(xr, ybr, xl, ybl, xl, ytl, xr, ytr, 3);
    s[BL] = side - s[TL];
    trow[TL] -= 1;
  } else {  // rule 45, otherwise
    static_assert(P == kTlHigh);
    if (xl * ytr - xr * ytl > 0) return false;
    s[TL] = tr1(xl, ytl, xr, ytr, xl, ybl, 2);
    side = side_area_value(xr, ybr, xl, ybl, xl, ytl, xr, ytr, 1);
    s[BR] = side;
    s[BL] = corner_area(xl, ybl, xr, ybr, xl, ytl) - tr2(xl, ytl, xr, ytr);
  }
  if (side < 0) return false;
  return quiet_slots(s, trow, tcol, A, zv, out, pg.W, pg.H);
}

/// Sub-cell b (0 left, 1 right) of source pixel (row i, column j) of a level
/// row through rule index N, the one its corner cells select: the steps of
/// coverage and deposit with the rule fixed. py and r4 hold the corners' rows
/// and cells in the order BR, BL, TL, TR. The corners lie at x = j + b / 2
/// (left) and j + (b + 1) / 2 (right), whose sum makes the grid column j + b,
/// so relative to it they lie at -0.5 or +0 and +0 or 0.5, as place() has them.
template <int N, int b, CellSink Sink>
[[gnu::flatten]] inline void level_rule_subcell(const double py[4], const int r4[4], int i, int j, float zv,
                               const WarpPage& pg, Sink& out) {
  constexpr double xl = b == 0 ? 0.0 : -0.5, xr = b == 0 ? 0.5 : 0.0;
  SubCell cell;
  cell.gx = j + b;
  cell.gy = grid_of(py[BR] + py[BL] + py[TL] + py[TR]);
  for (int k = 0; k < 4; ++k) {
    const bool right = k == BR || k == TR;
    cell.x[k] = right ? xr : xl;
    cell.y[k] = py[k] - cell.gy;
    cell.row[k] = cell.trow[k] = r4[k];
    cell.col[k] = cell.tcol[k] = right ? j + b : j;
    cell.s[k] = 0;
  }
  cell.A = subcell_area(cell.x[BR], cell.y[BR], cell.x[BL], cell.y[BL], cell.x[TL], cell.y[TL],
                        cell.x[TR], cell.y[TR]);
  rule_eval::apply<N>(cell);
  if (!quiet_deposit(cell, zv, out, pg.W, pg.H)) deposit(cell, i, j, zv, out, pg.W, pg.H);
}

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

/// Sub-cell (a, b) of a level row's pixel that is none of the plain patterns,
/// with corner rows tl, tr, bl, br in cells rtl, rtr, rbl, rbr: through its
/// rule directly when one corner lies across a row line from the other three,
/// else in the general form. Out of line: about one in a hundred. The corners
/// come as values so that the caller keeps its own in registers.
template <int b, CellSink Sink>
[[gnu::noinline]] void level_other(GeneralPixel& g, bool& g_ready, const Landing* const rows[3],
                                   int a, double tl, double tr, double bl, double br, int rtl,
                                   int rtr, int rbl, int rbr, const int r[3], int i, int j,
                                   float zv, const WarpPage& pg, Sink& out) {
  using namespace level_detail;
  const int r4[4] = {rbr, rbl, rtl, rtr};
  const double py[4] = {br, bl, tl, tr};
  const int lo = std::min(std::min(r4[0], r4[1]), std::min(r4[2], r4[3]));
  int bits = 0;
  bool near = true;
  for (int k = 0; k < 4; ++k) {
    near &= r4[k] - lo <= 1;
    bits |= (r4[k] - lo != 0) << k;
  }
  if (near) {
    // In closed form if it can, else through the rule.
    auto cut = [&]<int P>() {
      if constexpr (b == 0) {
        constexpr bool lone_first = P == kBrLow;
        const double lone = P == kBrLow ? br : P == kBlLow ? bl : P == kTrHigh ? tr : tl;
        const double beside = P == kBrLow ? bl : P == kBlLow ? br : P == kTrHigh ? tl : tr;
        const int lone_row = P == kBrLow ? rbr : P == kBlLow ? rbl : P == kTrHigh ? rtr : rtl;
        const int rest_row = P == kBrLow || P == kBlLow ? rtl : rbr;
        if (left_corner_cut(tl, tr, bl, br, lone, beside, lone_row, rest_row, lone_first, j, zv,
                            pg, out))
          return;
      } else {
        if (right_corner_cut<P>(py, r4, j, zv, pg, out)) return;
      }
      level_rule_subcell<rule_for(P, b), b>(py, r4, i, j, zv, pg, out);
    };
    switch (bits) {
      case kBrLow:
        return cut.template operator()<kBrLow>();
      case kBlLow:
        return cut.template operator()<kBlLow>();
      case kTrHigh:
        return cut.template operator()<kTrHigh>();
      case kTlHigh:
        return cut.template operator()<kTlHigh>();
      default:
        break;
    }
  }
  level_fallback(g, g_ready, rows, a, b, r, i, j, zv, pg, out);
}

// The corner shared by two neighbouring pixels of a level row: the middle
// right corner of pixel j, (Y(j) + Y(j + 1)) / 2 + 0.5, is the middle left one
// of pixel j + 1 (the same sum, its terms swapped), with its cell.
struct SharedCorner {
  double p;
  int row;
};

/// Source pixel (row i, column j) of a level row: each sub-cell in the level
/// form when it is one of the four plain patterns, else through its rule or in
/// the general form, in the general order. `left` is the pixel's middle left
/// corner; it becomes the middle right one, for pixel j + 1.
///
/// Inside says that the pixel is not the last of its row, its quarter value is
/// finite and every landing row around row i lies in [-0.5, H - 0.5): then every
/// corner row p lies in [0, H), so its cell is its truncation and on the page,
/// and those checks drop out of each sub-cell. As every step of (Y11 + Y) / 2 +
/// 0.5 is exact, p is also (Y11 / 2 + 0.5) + Y / 2, one product and one sum a
/// corner, and the middle corner Y11 + 0.5. When all nine corners lie in rows
/// that make every sub-cell one of the plain patterns, one test on the pixel
/// stands for the four.
template <bool Inside, CellSink Sink>
[[gnu::always_inline]] inline void level_pixel(const Landing* const rows[3], const int r[3], int i,
                                               int j, float zv, const WarpPage& pg, Sink& out,
                                               SharedCorner& left) {
  const double Y11 = rows[1][j + 1].y;
  const double centre = Y11 * 0.5 + 0.5;
  double p[3][3];
  int row[3][3];
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) {
      if (Inside && a == 1 && b == 0) {
        p[1][0] = left.p;
        row[1][0] = left.row;
      } else if (Inside && a == 1 && b == 1) {
        p[1][1] = Y11 + 0.5;
        row[1][1] = static_cast<int>(p[1][1]);
      } else if (Inside) {
        p[a][b] = centre + rows[a][j + b].y * 0.5;
        row[a][b] = static_cast<int>(p[a][b]);
      } else {
        p[a][b] = (Y11 + rows[a][j + b].y) / 2 + 0.5;
        row[a][b] = cell_of(p[a][b]);
      }
    }
  left = {p[1][2], row[1][2]};
  const float q = zv / 4;
  const double qd = q;
  const bool q_ok = Inside || std::isfinite(q);
  const double zero_share = qd * 0.0;  // q * (+0) / A for A > 0
  const bool right_ok = Inside || j + 1 < pg.W;

  // Sub-cell (a, b) in the level form; false when it is none of the plain
  // patterns. Known: its corner rows are known to make one.
  auto plain_subcell = [&]<int a, int b, bool Known = false>() {
    const int rt = row[a][b], rb = row[a + 1][b];
    if constexpr (!Known) {
      // Right corners in the rows of the left ones, bottom row the top one or the next.
      const bool same =
          ((row[a][b + 1] ^ rt) | (row[a + 1][b + 1] ^ rb) | ((rb - rt) & ~1)) == 0;
      const bool plain =
          Inside ? same : q_ok & same & (rt >= 0) & (rb < pg.H) & (b == 0 || right_ok);
      if (!plain) return false;
    }
    const double tl = p[a][b], tr = p[a][b + 1], bl = p[a + 1][b], br = p[a + 1][b + 1];
    if (rb == rt) {
      // The area ((bl - tl) + (br - tr)) / 4 is positive (its sum and quarter are exact).
      if (!((bl - tl) + (br - tr) > 0)) return false;
      if (b == 1) out.start_and_add_zero(rt, j + 1, zero_share);
      out.op(rt, j, CellOp::start_and_add, qd);
      return true;
    }
    // A = sb + st, all three exact, so A and st may as well come as below.
    const double gl = rt + 1;
    const double sb = ((br - gl) + (bl - gl)) * 0.25;
    const double A = ((bl - tl) + (br - tr)) * 0.25;
    const double st = A - sb;
    if (b == 1) out.start_and_add_zero(rb, j + 1, zero_share);
    out.op(rb, j, CellOp::start_and_add, qd * sb / A);
    out.op(rt, j, CellOp::start_and_add, qd * st / A);
    if (b == 1) out.start_and_add_zero(rt, j + 1, zero_share);
    return true;
  };
  // Any other sub-cell through its rule or in the general form, in its turn.
  GeneralPixel g;
  bool g_ready = false;
  auto other_subcell = [&]<int a, int b>() {
    level_other<b>(g, g_ready, rows, a, p[a][b], p[a][b + 1], p[a + 1][b], p[a + 1][b + 1],
                   row[a][b], row[a][b + 1], row[a + 1][b], row[a + 1][b + 1], r, i, j, zv, pg,
                   out);
  };
  if constexpr (Inside) {
    // Each row of three corners in one row of cells, each the one below or the next.
    const int r0 = row[0][0], r1 = row[1][0], r2 = row[2][0];
    const bool all_plain = ((row[0][1] ^ r0) | (row[0][2] ^ r0) | (row[1][1] ^ r1) |
                            (row[1][2] ^ r1) | (row[2][1] ^ r2) | (row[2][2] ^ r2) |
                            ((r1 - r0) & ~1) | ((r2 - r1) & ~1)) == 0;
    if (all_plain) [[likely]] {
      if (!plain_subcell.template operator()<0, 0, true>()) [[unlikely]]
        other_subcell.template operator()<0, 0>();
      if (!plain_subcell.template operator()<0, 1, true>()) [[unlikely]]
        other_subcell.template operator()<0, 1>();
      if (!plain_subcell.template operator()<1, 0, true>()) [[unlikely]]
        other_subcell.template operator()<1, 0>();
      if (!plain_subcell.template operator()<1, 1, true>()) [[unlikely]]
        other_subcell.template operator()<1, 1>();
      return;
    }
  }
  if (!plain_subcell.template operator()<0, 0>()) [[unlikely]]
    other_subcell.template operator()<0, 0>();
  if (!plain_subcell.template operator()<0, 1>()) [[unlikely]]
    other_subcell.template operator()<0, 1>();
  if (!plain_subcell.template operator()<1, 0>()) [[unlikely]]
    other_subcell.template operator()<1, 0>();
  if (!plain_subcell.template operator()<1, 1>()) [[unlikely]]
    other_subcell.template operator()<1, 1>();
}

/// The middle right corner of pixel j of a level row (what level_pixel leaves
/// in `left`), for a pixel it skips.
inline SharedCorner middle_right(const Landing* const rows[3], int j) {
  const double p = (rows[1][j + 1].y + rows[1][j + 2].y) / 2 + 0.5;
  return {p, cell_of(p)};
}

}  // namespace stavefix
