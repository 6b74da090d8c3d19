// The stave list: accepting or rejecting a tracked candidate, and finishing
// the list of a page (merged staves out, the "detect" report, the order).
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/fatal.hpp"
#include "fit/fit.hpp"
#include "staves/staves.hpp"

namespace stavefix {

namespace {

/// Degree of the smoothing polynomial for a stave spanning `span` columns: 8,
/// lowered for short staves. On positions scaled by 1/1000 the normal
/// equations of a high degree over a short range have pivots far below the
/// inverter's 1e-15 limit (degree 8 over 400 columns: about 2e-16), which
/// would end the run for a legitimate short stave. Each degree is used from
/// the span at which its smallest pivot reaches about 1e-12.
int fit_degree(int span) {
  static const int min_span[9] = {0, 1, 3, 40, 120, 250, 390, 540, 700};
  int d = 8;
  while (d > 0 && span < min_span[d]) --d;
  return d;
}

}  // namespace

/// Accepts candidate row s when it is long enough and reaches the middle
/// column; an accepted row gets its ends, its smooth curve and its place.
void finish_stave(int s, int W) {
  constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
  if (nfull[s] < W / 10) return;
  int x = 0;
  while (x < W && std::isnan(yc[s][x])) yf[s][x++] = NaN;
  if (x == W) return;  // nothing measured at all: no stave
  xl[s] = x;
  x = W - 1;
  while (x >= 0 && std::isnan(yc[s][x])) yf[s][x--] = NaN;
  xr[s] = x;
  if (xl[s] > W / 2 || xr[s] < W / 2) return;

  double coef[9];
  lsfit(yc[s], yf[s], xl[s], xr[s], fit_degree(xr[s] - xl[s]), 2.0, coef);
  ord[s] = s;
  if (xl[s] < xlmin) xlmin = xl[s];
  if (xl[s] > xlmax) xlmax = xl[s];
  if (xr[s] > xrmax) xrmax = xr[s];
  if (xr[s] < xrmin) xrmin = xr[s];
  nstv = s + 1;
  if (nstv >= MAXSTV) {
    std::fprintf(stderr, "MAXSTV must be incleased ...\n");
    end_run(1);
  }
}

/// Drops the staves marked as merged, prints the "detect" line and orders
/// the staves top to bottom by their smooth centre in the middle column.
void finish_staves(int W) {
  int j = 0;
  while (j < nstv) {
    if (yc[j][0] < 0) {
      for (int i = j; i + 1 < nstv; ++i) {
        for (int x = 0; x < W; ++x) {
          yc[i][x] = yc[i + 1][x];
          yf[i][x] = yf[i + 1][x];
        }
      }
      --nstv;
    } else {
      ++j;
    }
  }
  std::fprintf(stderr, "detect %d (%d-%d) ", nstv, xlmax, xrmin);
  const int m = W / 2;
  for (int i = 0; i < nstv; ++i) {
    for (int k = i + 1; k < nstv; ++k) {
      if (yf[ord[i]][m] > yf[ord[k]][m]) {
        const int t = ord[i];
        ord[i] = ord[k];
        ord[k] = t;
      }
    }
  }
}

}  // namespace stavefix
