// The stave list: accepting or rejecting a tracked candidate, and finishing
// the list of a page (merged staves out, the "detect" report, the order).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "core/diagnostics.hpp"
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

// What one polynomial over the stave leaves, a spline takes up where it is
// more than NOISE rows, less NOISE (so the curve has no step where the
// spline crosses the limit): a crease, a curl sharpest at an end.
// The spline's knots are KNOT_SPACES staff spaces apart, but at least
// MIN_KNOT_GAP columns, so that each piece rests on enough columns to
// average the tracker's noise on small staves. Below NOISE, residues are
// what beams and heads make of the centres even on a flat engraved page,
// and the stiff polynomial is the better judge.
constexpr double KNOT_SPACES = 4.0;
constexpr double MIN_KNOT_GAP = 64.0;
constexpr double NOISE = 0.3;
// Rows a column may lie off the spline before it counts as an outlier
// (however small the rms): the rejection is for a tracker that jumped a
// line, not for the last columns of a curl the first pass fitted short.
constexpr double OUTLIER_FLOOR = 1.0;

}  // namespace

/// smooth_stave_on: the polynomial of degree fit_degree(span) with 2-sigma
/// rejection, and the spline of what it leaves where that passes NOISE.
void smooth_stave_on(Page& pg, int s, const double* centres) {
  thread_local SplineWork work;
  thread_local std::vector<double> left, take;
  const int xl = pg.xl[s], xr = pg.xr[s];
  double* smooth_centre = pg.smooth_centre[s];
  double coef[9];
  robust_polyfit_centred(centres, smooth_centre, xl, xr, fit_degree(xr - xl), 2.0, coef);
  left.resize(static_cast<std::size_t>(pg.W));
  take.resize(static_cast<std::size_t>(pg.W));
  for (int x = xl; x <= xr; ++x) left[x] = centres[x] - smooth_centre[x];
  const double gap = std::max(MIN_KNOT_GAP, KNOT_SPACES * pg.spacing[s]);
  if (std::isnan(robust_spline_fit(left.data(), take.data(), xl, xr, gap, 2.0, OUTLIER_FLOOR, work))) return;
  for (int x = xl; x <= xr; ++x) {
    const double c = take[x];
    if (std::fabs(c) > NOISE) smooth_centre[x] += c > 0 ? c - NOISE : c + NOISE;
  }
}

void smooth_stave(Page& pg, int s) { smooth_stave_on(pg, s, pg.measured_centre[s]); }

/// Accepts candidate row s when it is long enough and reaches the middle
/// column; an accepted row gets its ends, its smooth curve and its place.
bool finish_stave(Page& pg, int s) {
  const int W = pg.W;
  constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
  if (pg.nfull[s] < W / 10) return false;
  int x = 0;
  while (x < W && std::isnan(pg.measured_centre[s][x])) pg.smooth_centre[s][x++] = NaN;
  if (x == W) return false;  // nothing measured at all: no stave
  pg.xl[s] = x;
  x = W - 1;
  while (x >= 0 && std::isnan(pg.measured_centre[s][x])) pg.smooth_centre[s][x--] = NaN;
  pg.xr[s] = x;
  if (pg.xl[s] > W / 2 || pg.xr[s] < W / 2) return false;

  smooth_stave(pg, s);
  pg.ord[s] = s;
  if (pg.xl[s] < pg.xlmin) pg.xlmin = pg.xl[s];
  if (pg.xl[s] > pg.xlmax) pg.xlmax = pg.xl[s];
  if (pg.xr[s] > pg.xrmax) pg.xrmax = pg.xr[s];
  if (pg.xr[s] < pg.xrmin) pg.xrmin = pg.xr[s];
  pg.stave_count = s + 1;
  if (pg.stave_count >= MAXSTV) {
    end_run(1, "MAXSTV must be incleased ...\n(a page holds at most MAXSTV = " + std::to_string(MAXSTV - 1) +
                   " staves)");
  }
  grow_staves(pg, pg.W, pg.stave_count + 1);  // the next candidate's row
  return true;
}

/// apply_merges: the merge mark is -1 in column 0 of the stave's row.
void apply_merges(StaveList& pg, const Merges& m) {
  for (int j : m.with) {
    if (j >= 0) pg.measured_centre[j][0] = -1.0;
  }
}

/// remember_rejected: row s as floats over the columns the seeding scan visits
/// next (x0 - W/16 .. x0; it runs leftward), linear across unmeasured columns,
/// NaN elsewhere. Only a stretch: a candidate can fail from one column (a
/// shadow, a blot) and pass from a better one W/16 further on, so a place is
/// tried at most 12 times instead of once a column. The store holds at most
/// REJECTED_KEPT curves; past that the oldest is overwritten.
void remember_rejected(Page& pg, Detection& det, int s, int x0) {
  const int W = pg.W;
  const std::size_t w = static_cast<std::size_t>(W);
  const int slot = det.nrejected % REJECTED_KEPT;
  if (det.rejected.size() < (slot + 1) * w) det.rejected.resize((slot + 1) * w);
  float* r = det.rejected.data() + slot * w;
  const double* c = pg.measured_centre[s];
  const int a = std::max(0, x0 - W / 16), b = std::min(W - 1, x0);
  int last = -1;  // last measured column
  for (int x = 0; x < W; ++x) {
    r[x] = std::numeric_limits<float>::quiet_NaN();
    if (x < a || x > b || std::isnan(c[x]) || c[x] < 0) continue;
    if (last >= 0) {
      for (int k = last + 1; k < x; ++k)
        r[k] = static_cast<float>(c[last] + (c[x] - c[last]) * (k - last) / (x - last));
    }
    r[x] = static_cast<float>(c[x]);
    last = x;
  }
  ++det.nrejected;
}

/// drop_merged_staves: later rows move up over a marked one, in order.
void drop_merged_staves(Page& pg) {
  const int W = pg.W;
  int j = 0;
  while (j < pg.stave_count) {
    if (pg.measured_centre[j][0] < 0) {
      for (int i = j; i + 1 < pg.stave_count; ++i) {
        for (int x = 0; x < W; ++x) {
          pg.measured_centre[i][x] = pg.measured_centre[i + 1][x];
          pg.smooth_centre[i][x] = pg.smooth_centre[i + 1][x];
        }
        pg.xl[i] = pg.xl[i + 1];
        pg.xr[i] = pg.xr[i + 1];
        pg.nfull[i] = pg.nfull[i + 1];
        pg.spacing[i] = pg.spacing[i + 1];
      }
      --pg.stave_count;
    } else {
      ++j;
    }
  }
}

/// few_staves: fewer than three quarters of the staves the runs suggest.
bool few_staves(const StaveList& pg) { return pg.staves_seen > 0 && 4 * pg.stave_count < 3 * pg.staves_seen; }

/// report_staves: "detect N (xlmax-xrmin) ", and for a page with few staves
/// what its runs showed, so that a batch can find the page.
void report_staves(const StaveList& pg) {
  diag("detect %d (%d-%d) ", pg.stave_count, pg.xlmax, pg.xrmin);
  if (few_staves(pg))
    diag("few staves (%d seen; line %.1f px, spacing %.1f px) ", pg.staves_seen,
                 pg.line_thickness, pg.line_spacing);
  if (pg.staves_kept > 0) diag("left as read %d ", pg.staves_kept);
}

/// order_staves: a selection by the smooth centre at the middle column.
void order_staves(Page& pg) {
  const int m = pg.W / 2;
  for (int i = 0; i < pg.stave_count; ++i) {
    for (int k = i + 1; k < pg.stave_count; ++k) {
      if (pg.smooth_centre[pg.ord[i]][m] > pg.smooth_centre[pg.ord[k]][m]) {
        const int t = pg.ord[i];
        pg.ord[i] = pg.ord[k];
        pg.ord[k] = t;
      }
    }
  }
}

/// Drops the staves marked as merged, prints the "detect" line and orders
/// the staves top to bottom by their smooth centre in the middle column.
void finish_staves(Page& pg) {
  drop_merged_staves(pg);
  report_staves(pg);
  order_staves(pg);
}

}  // namespace stavefix
