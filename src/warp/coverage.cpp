// Coverage of one sub-cell, out-of-line parts: the rules compiled into one
// function each, and the fatal span and configuration reports.
#include "warp/coverage.hpp"

#include <array>
#include <cstdio>
#include <utility>

#include "driver/fatal.hpp"
#include "warp/areas.hpp"

namespace stavefix {

namespace {

/// Prints the corner cells as (column, row) in the order BR, BL, TL, TR.
void print_cells(const SubCell& c) {
  std::fprintf(stderr, "(%d,%d)(%d,%d)(%d,%d)(%d,%d)", c.col[BR], c.row[BR], c.col[BL], c.row[BL],
               c.col[TL], c.row[TL], c.col[TR], c.row[TR]);
}

/// Term T of slot formula M of case K of rule index N, chosen at compile time.
template <int N, int K, int M, int T>
inline double term(const SubCell& c) {
  constexpr Term t = rule_book.rule[N].cases[K].slot[M].term[T];
  constexpr int a = t.p[0], b = t.p[1], d = t.p[2], e = t.p[3];
  const double* x = c.x;
  const double* y = c.y;
  if constexpr (t.kind == TermKind::area) return c.A;
  else if constexpr (t.kind == TermKind::slot) return c.s[a];
  else if constexpr (t.kind == TermKind::tr1) return tr1_area(x[a], y[a], x[b], y[b], x[d], y[d], t.type);
  else if constexpr (t.kind == TermKind::tr2) return tr2_area(x[a], y[a], x[b], y[b]);
  else if constexpr (t.kind == TermKind::rc1) return rc1_area(x[a], y[a], x[b], y[b], x[d], y[d]);
  else return rc2_area(x[a], y[a], x[b], y[b], x[d], y[d], x[e], y[e], t.type);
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
void apply(SubCell& c) {
  constexpr int nc = rule_book.rule[N].ncase;
  if (case_holds<N, 0>(c)) return fill_case<N, 0>(c);
  if constexpr (nc > 1) {
    if (case_holds<N, 1>(c)) return fill_case<N, 1>(c);
  }
  if constexpr (nc > 2) fill_case<N, 2>(c);
}

using ApplyFn = void (*)(SubCell&);

/// One compiled function per rule, indexed like rule_book.
template <std::size_t... N>
constexpr std::array<ApplyFn, NRULES> apply_table(std::index_sequence<N...>) {
  return {&apply<N>...};
}
constexpr std::array<ApplyFn, NRULES> kApply = apply_table(std::make_index_sequence<NRULES>{});

}  // namespace

/// The span report: the corner cells, then the 3 by 3 neighbourhood of the
/// source pixel (bottom row first); positions off the page print "outside"
/// instead of reading beyond the page. Ends the run.
void span_report(const char* axis, const SubCell& c, int i, int j, const WarpPage& pg) {
  std::fprintf(stderr, "%s is too small: ", axis);
  print_cells(c);
  std::fputc('\n', stderr);
  for (int di = 1; di >= -1; --di) {
    for (int dj = -1; dj <= 1; ++dj) {
      const int r = i + di, k = j + dj;
      if (r < 0 || r >= pg.H || k < 0 || k >= pg.W) {
        std::fprintf(stderr, "(%d %d) outside\n", k, r);
      } else if (di == 0 && dj == 0) {
        std::fprintf(stderr, "(%d %d) %g %g %g\n", k, r, pg.z[r][k], pg.zx[r][k], pg.zy[r][k]);
      } else {
        const float dx = pg.zx[r][k] - pg.zx[i][j];
        const float dy = pg.zy[r][k] - pg.zy[i][j];
        std::fprintf(stderr, "(%d %d) %g %g %g\n", k, r, pg.z[r][k], dx, dy);
      }
    }
  }
  end_run(1);
}

/// No rule covers the corner pattern: report it and end the run.
void undefined_report(const SubCell& c, int i, int j) {
  std::fprintf(stderr, "Undefined configuration: %d %d: ", j, i);
  print_cells(c);
  std::fprintf(stderr, "(%g,%g)(%g,%g)(%g,%g)(%g,%g)\n", c.x[BR], c.y[BR], c.x[BL], c.y[BL],
               c.x[TL], c.y[TL], c.x[TR], c.y[TR]);
  end_run(1);
}

/// Runs rule index n on the sub-cell through its compiled function.
void apply_rule(int n, SubCell& c) { kApply[n](c); }

}  // namespace stavefix
