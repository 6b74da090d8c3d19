// Coverage of one sub-cell: its corner cells, the span limits, the grid point,
// the total area and the area slots of the first configuration rule that holds.
#include "warp/coverage.hpp"

#include <cstdio>

#include "driver/fatal.hpp"
#include "warp/geometry.hpp"

namespace stavefix {

namespace {

/// Output cell index of a cell-frame coordinate: truncation toward zero, one
/// less for negative values (so -1.0 gives -2, as the warp has always done).
inline int cell_of(double v) {
  const int t = static_cast<int>(v);
  return v < 0 ? t - 1 : t;
}

/// The grid line nearest to the mean of four coordinates whose sum is s.
inline int grid_of(double s) {
  return s < -2 ? static_cast<int>(s / 4 - 0.5) : static_cast<int>(s / 4 + 0.5);
}

/// Prints the corner cells as (column, row) in the order BR, BL, TL, TR.
void print_cells(const SubCell& c) {
  std::fprintf(stderr, "(%d,%d)(%d,%d)(%d,%d)(%d,%d)", c.col[BR], c.row[BR], c.col[BL], c.row[BL],
               c.col[TL], c.row[TL], c.col[TR], c.row[TR]);
}

/// The span report: the corner cells, then the 3 by 3 neighbourhood of the
/// source pixel (bottom row first); positions off the page print "outside"
/// instead of reading beyond the page. Ends the run.
[[noreturn]] void span_report(const char* axis, const SubCell& c, int i, int j,
                              const WarpPage& pg) {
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
[[noreturn]] void undefined_report(const SubCell& c, int i, int j) {
  std::fprintf(stderr, "Undefined configuration: %d %d: ", j, i);
  print_cells(c);
  std::fprintf(stderr, "(%g,%g)(%g,%g)(%g,%g)(%g,%g)\n", c.x[BR], c.y[BR], c.x[BL], c.y[BL],
               c.x[TL], c.y[TL], c.x[TR], c.y[TR]);
  end_run(1);
}

/// Value of one term of a slot formula.
inline double term_value(const Term& t, const SubCell& c) {
  const double* x = c.x;
  const double* y = c.y;
  const std::uint8_t* p = t.p;
  switch (t.kind) {
    case TermKind::area:
      return c.A;
    case TermKind::slot:
      return c.s[p[0]];
    case TermKind::tr1:
      return tr1(x[p[0]], y[p[0]], x[p[1]], y[p[1]], x[p[2]], y[p[2]], t.type);
    case TermKind::tr2:
      return tr2(x[p[0]], y[p[0]], x[p[1]], y[p[1]]);
    case TermKind::rc1:
      return rc1(x[p[0]], y[p[0]], x[p[1]], y[p[1]], x[p[2]], y[p[2]]);
    case TermKind::rc2:
      return rc2(x[p[0]], y[p[0]], x[p[1]], y[p[1]], x[p[2]], y[p[2]], x[p[3]], y[p[3]], t.type);
  }
  return 0;
}

/// Takes the rule's first case whose test holds and fills its slots.
inline void apply_rule(const Rule& r, SubCell& c) {
  int n = 0;
  for (; n < r.ncase - 1; ++n) {
    const RuleCase& k = r.cases[n];
    const double cr = c.x[k.p] * c.y[k.q] - c.x[k.q] * c.y[k.p];
    if (k.test == CaseTest::always || (k.test == CaseTest::cross_lt ? cr < 0 : cr > 0)) break;
  }
  const RuleCase& k = r.cases[n];
  c.rule = r.number;
  c.kase = n;
  for (int m = 0; m < k.nslot; ++m) {
    const SlotFormula& f = k.slot[m];
    double v = term_value(f.term[0], c);
    for (int t = 1; t < f.nterm; ++t) v = v - term_value(f.term[t], c);
    c.s[f.slot] = v;
    c.trow[f.slot] = c.row[f.slot] + f.dr;
    c.tcol[f.slot] = c.col[f.slot] + f.dc;
  }
}

}  // namespace

void cover(const double px[4], const double py[4], int i, int j, const WarpPage& pg, SubCell& c) {
  for (int k = 0; k < 4; ++k) {
    c.col[k] = cell_of(px[k]);
    c.row[k] = cell_of(py[k]);
  }
  if (c.row[BR] - c.row[TL] > 1 || c.row[BL] - c.row[TR] > 1) span_report("NY", c, i, j, pg);
  if (c.col[BR] - c.col[TL] > 1 || c.col[TR] - c.col[BL] > 1) span_report("NX", c, i, j, pg);

  c.gx = grid_of(px[BR] + px[BL] + px[TL] + px[TR]);
  c.gy = grid_of(py[BR] + py[BL] + py[TL] + py[TR]);
  for (int k = 0; k < 4; ++k) {
    c.x[k] = px[k] - c.gx;
    c.y[k] = py[k] - c.gy;
  }
  const double* x = c.x;
  const double* y = c.y;
  c.A = (x[BR] * y[BL] - x[BL] * y[BR] + x[BL] * y[TL] - x[TL] * y[BL] + x[TL] * y[TR] -
         x[TR] * y[TL] + x[TR] * y[BR] - x[BR] * y[TR]) /
        2;
  for (int k = 0; k < 4; ++k) {
    c.s[k] = 0;
    c.trow[k] = c.row[k];
    c.tcol[k] = c.col[k];
  }

  const int n = find_rule(c.row, c.col);
  if (n < 0) undefined_report(c, i, j);
  apply_rule(rule_book.rule[n], c);
}

}  // namespace stavefix
