// The sub-cells of the four common corner patterns (one cell, halves side by
// side, halves one above the other, four quarters), split and deposited directly.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "core/plane.hpp"
#include "warp/areas.hpp"
#include "warp/coverage.hpp"
#include "warp/deposit.hpp"
#include "warp/rule_table.hpp"
#include "warp/sink.hpp"

namespace stavefix {

// A corner of a sub-cell in the cell frame, with the output cell it lies in and
// that cell as one number: the next column adds 1, the next row adds 2^32.
struct GridPoint {
  double x, y;
  int col, row;
  std::uint64_t key;
};

/// The cell key of (row, col), for cell indices of magnitude below 2^30.
inline std::uint64_t cell_key(int row, int col) {
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(row) ^ 0x80000000u) << 32 |
         (static_cast<std::uint32_t>(col) ^ 0x80000000u);
}

namespace common_detail {

/// True when case 0 of rule index n sets `slot` to the single term (kind, p, type)
/// without moving its target.
constexpr bool sets(int n, std::uint8_t slot, TermKind kind, int p0, int p1, int p2, int p3,
                    int type) {
  const RuleCase& k = rule_book.rule[n].cases[0];
  for (int m = 0; m < k.nslot; ++m) {
    const SlotFormula& f = k.slot[m];
    if (f.slot != slot) continue;
    const Term& t = f.term[0];
    return f.nterm == 1 && f.dr == 0 && f.dc == 0 && t.kind == kind && t.p[0] == p0 &&
           (kind == TermKind::area || t.p[1] == p1) &&
           (kind == TermKind::area || kind == TermKind::tr2 || t.p[2] == p2) &&
           (kind != TermKind::rc2 || t.p[3] == p3) && (kind != TermKind::rc2 || t.type == type);
  }
  return false;
}

/// True when rule index n has one case with exactly `nslot` slot formulas.
constexpr bool plain_rule(int n, int nslot) {
  return rule_book.rule[n].ncase == 1 && rule_book.rule[n].cases[0].test == CaseTest::always &&
         rule_book.rule[n].cases[0].nslot == nslot;
}

// The formulas written out below are those of the rule table.
static_assert(plain_rule(0, 1) && sets(0, BR, TermKind::area, 0, 0, 0, 0, 0));
static_assert(plain_rule(13, 2) && sets(13, TL, TermKind::rc2, BR, BL, TL, TR, 3) &&
              sets(13, BR, TermKind::rc2, BR, BL, TL, TR, 1));
static_assert(plain_rule(18, 2) && sets(18, TR, TermKind::rc2, BR, BL, TL, TR, 4) &&
              sets(18, BL, TermKind::rc2, BR, BL, TL, TR, 2));
static_assert(plain_rule(51, 4) && sets(51, TL, TermKind::rc1, TL, TR, BL, 0, 0) &&
              sets(51, TR, TermKind::rc1, TR, TL, BR, 0, 0) &&
              sets(51, BR, TermKind::rc1, BR, BL, TR, 0, 0) &&
              sets(51, BL, TermKind::rc1, BL, BR, TL, 0, 0));

/// The corner-cell pattern bits of rule_book.first for a sub-cell whose lower
/// corners are dr rows and right corners dc columns beyond its top-left cell.
constexpr int pattern(int dr, int dc) {
  return dr * ((1 << BR) | (1 << BL)) + dc * ((16 << BR) | (16 << TR));
}
static_assert(rule_book.first[pattern(0, 0)] == 0 && rule_book.first[pattern(0, 1)] == 13 &&
              rule_book.first[pattern(1, 0)] == 18 && rule_book.first[pattern(1, 1)] == 51);

/// A slot that needs neither report nor care: finite and not negative.
inline bool plain(double v) { return (v >= 0) & (v <= DBL_MAX); }


}  // namespace common_detail

/// Splits and deposits a sub-cell with corners br, bl, tl, tr whose cells form
/// one of the four common patterns in their normal orientation (rules 1, 14,
/// 19 and 52), for the quarter value of zv. It does so only when the full path
/// would print nothing and deposit every share: no negative side part, slots
/// finite, not negative and adding up to the area, area positive, quarter value
/// finite and every target on the page. Then each slot has its own cell, and a
/// slot of exactly 0 changes nothing, so every slot is simply started and added
/// through the sink. Otherwise, and for any other pattern, it returns false
/// having changed nothing.
template <CellSink Sink>
[[gnu::always_inline]] inline bool common_subcell(const GridPoint& br, const GridPoint& bl,
                                                  const GridPoint& tl, const GridPoint& tr,
                                                  float zv, Sink& out, int W, int H) {
  using namespace common_detail;
  // BR is 0 or 1 row and 0 or 1 column beyond TL, BL below TL, TR beside it.
  constexpr std::uint64_t down = std::uint64_t{1} << 32;
  const std::uint64_t d = br.key - tl.key;
  if (!(((d & ~(down | 1)) == 0) & (bl.key == tl.key + (d & down)) &
        (tr.key == tl.key + (d & 1))))
    return false;
  const int rt = tl.row, cl = tl.col;
  const int dr = static_cast<int>(d >> 32), dc = static_cast<int>(d & 1);

  // Grid point, relative corners and area, exactly as the coverage step forms them.
  const int gx = grid_of(br.x + bl.x + tl.x + tr.x);
  const int gy = grid_of(br.y + bl.y + tl.y + tr.y);
  const double xbr = br.x - gx, xbl = bl.x - gx, xtl = tl.x - gx, xtr = tr.x - gx;
  const double ybr = br.y - gy, ybl = bl.y - gy, ytl = tl.y - gy, ytr = tr.y - gy;
  const double A = subcell_area(xbr, ybr, xbl, ybl, xtl, ytl, xtr, ytr);
  const float q = zv / 4;
  const bool fine = (A > 0) & (A <= DBL_MAX) & std::isfinite(q) & (rt >= 0) & (rt + dr < H) &
                    (cl >= 0) & (cl + dc < W);
  // Starts cell dr, dc from the top-left one and adds q * s / A to it; used
  // only once all is fine.
  auto add_share = [&](int r, int c, double s) {
    out.op(rt + r, cl + c, CellOp::start_and_add, static_cast<double>(q) * s / A);
  };
  switch (dr * 2 + dc) {
    case 0: {
      if (!fine) return false;
      add_share(0, 0, A);
      return true;
    }
    case 1: {
      const double stl = side_area_value(xbr, ybr, xbl, ybl, xtl, ytl, xtr, ytr, 3);
      const double sbr = side_area_value(xbr, ybr, xbl, ybl, xtl, ytl, xtr, ytr, 1);
      const double S = ((sbr + 0.0) + stl) + 0.0;
      if (!(fine & plain(stl) & plain(sbr) & !(std::fabs(S - A) > 1e-6))) return false;
      add_share(0, 1, sbr);
      add_share(0, 0, stl);
      return true;
    }
    case 2: {
      const double str = side_area_value(xbr, ybr, xbl, ybl, xtl, ytl, xtr, ytr, 4);
      const double sbl = side_area_value(xbr, ybr, xbl, ybl, xtl, ytl, xtr, ytr, 2);
      const double S = ((0.0 + sbl) + 0.0) + str;
      if (!(fine & plain(str) & plain(sbl) & !(std::fabs(S - A) > 1e-6))) return false;
      add_share(1, 0, sbl);
      add_share(0, 0, str);
      return true;
    }
    default: {
      const double stl = corner_area(xtl, ytl, xtr, ytr, xbl, ybl);
      const double str = corner_area(xtr, ytr, xtl, ytl, xbr, ybr);
      const double sbr = corner_area(xbr, ybr, xbl, ybl, xtr, ytr);
      const double sbl = corner_area(xbl, ybl, xbr, ybr, xtl, ytl);
      const double S = ((sbr + sbl) + stl) + str;
      if (!(fine & plain(stl) & plain(str) & plain(sbr) & plain(sbl) &
            !(std::fabs(S - A) > 1e-6)))
        return false;
      add_share(1, 1, sbr);
      add_share(1, 0, sbl);
      add_share(0, 0, stl);
      add_share(0, 1, str);
      return true;
    }
  }
}

}  // namespace stavefix
