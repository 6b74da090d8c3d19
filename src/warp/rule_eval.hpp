// The configuration rules compiled into code: one inline function per rule,
// evaluating its cases and slot formulas on a sub-cell's relative corners.
#pragma once

#include "warp/areas.hpp"
#include "warp/coverage.hpp"
#include "warp/rule_table.hpp"

namespace stavefix::rule_eval {

/// Term T of slot formula M of case K of rule index N, chosen at compile time.
template <int N, int K, int M, int T>
inline double term(const SubCell& c) {
  constexpr Term t = rule_book.rule[N].cases[K].slot[M].term[T];
  constexpr int a = t.p[0], b = t.p[1], d = t.p[2], e = t.p[3];
  const double* x = c.x;
  const double* y = c.y;
  if constexpr (t.kind == TermKind::area) return c.A;
  else if constexpr (t.kind == TermKind::slot) return c.s[a];
  else if constexpr (t.kind == TermKind::tr1) return tr1(x[a], y[a], x[b], y[b], x[d], y[d], t.type);
  else if constexpr (t.kind == TermKind::tr2) return tr2(x[a], y[a], x[b], y[b]);
  else if constexpr (t.kind == TermKind::rc1) return corner_area(x[a], y[a], x[b], y[b], x[d], y[d]);
  else return side_area(x[a], y[a], x[b], y[b], x[d], y[d], x[e], y[e], t.type);
}

/// Slot formula M of case K of rule index N: its terms subtracted left to
/// right, and its target moved from its corner's cell.
template <int N, int K, int M>
inline void slot(SubCell& c) {
  constexpr SlotFormula f = rule_book.rule[N].cases[K].slot[M];
  double v = term<N, K, M, 0>(c);
  if constexpr (f.nterm > 1) v = v - term<N, K, M, 1>(c);
  if constexpr (f.nterm > 2) v = v - term<N, K, M, 2>(c);
  if constexpr (f.nterm > 3) v = v - term<N, K, M, 3>(c);
  c.s[f.slot] = v;
  if constexpr (f.dr != 0) c.trow[f.slot] = c.row[f.slot] + f.dr;
  if constexpr (f.dc != 0) c.tcol[f.slot] = c.col[f.slot] + f.dc;
}

/// Fills the slots of case K of rule index N, in their dependency order.
template <int N, int K>
inline void fill_case(SubCell& c) {
  constexpr int n = rule_book.rule[N].cases[K].nslot;
  if constexpr (n > 0) slot<N, K, 0>(c);
  if constexpr (n > 1) slot<N, K, 1>(c);
  if constexpr (n > 2) slot<N, K, 2>(c);
  if constexpr (n > 3) slot<N, K, 3>(c);
  c.rule = N + 1;
  c.kase = K;
}

/// The test of case K of rule index N: strict signs of cross(p, q).
template <int N, int K>
inline bool case_holds(const SubCell& c) {
  constexpr RuleCase k = rule_book.rule[N].cases[K];
  if constexpr (k.test == CaseTest::always) {
    return true;
  } else {
    const double cr = c.x[k.p] * c.y[k.q] - c.x[k.q] * c.y[k.p];
    if constexpr (k.test == CaseTest::cross_lt) return cr < 0;
    else return cr > 0;
  }
}

/// Rule index N: its first case that holds (the last one takes the rest).
template <int N>
inline void apply(SubCell& c) {
  constexpr int nc = rule_book.rule[N].ncase;
  if (case_holds<N, 0>(c)) return fill_case<N, 0>(c);
  if constexpr (nc > 1) {
    if (case_holds<N, 1>(c)) return fill_case<N, 1>(c);
  }
  if constexpr (nc > 2) fill_case<N, 2>(c);
}

}  // namespace stavefix::rule_eval
