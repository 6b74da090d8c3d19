// The last check of detection: how level each stave would come out, read from
// the page's own five lines in every column (line_consensus) against the
// stave's smooth curve, which the field moves to its row at the middle
// column. Every stave is fitted again to where its lines are (the tracker
// can follow a beam for a while); one that would still come out less level
// than it went in is left as read.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/median.hpp"
#include "core/parallel.hpp"
#include "staves/consensus.hpp"
#include "staves/scale.hpp"
#include "staves/staves.hpp"

namespace stavefix {

namespace {

constexpr double WORSE = 0.1;      // rows: less level than the input by this much is worse
constexpr double STRAY = 0.1;      // rows: a curve this far from its lines is on them

// What check_stave found and did.
enum class Checked { fine, refitted, kept };

/// The largest |median of v| over segments of `len` columns of xl..xr that
/// have at least a third of their columns measured (v finite); 0 when none.
/// Medians, so that a head or a blot on a few columns does not count; short
/// segments, so that a bend kept at one end does.
double segment_level(const std::vector<double>& v, int xl, int xr, int len, std::vector<double>& tmp) {
  double worst = 0.0;
  for (int a = xl; a <= xr; a += len) {
    const int b = std::min(xr, a + len - 1);
    tmp.clear();
    for (int x = a; x <= b; ++x)
      if (!std::isnan(v[x])) tmp.push_back(v[x]);
    if (3 * static_cast<int>(tmp.size()) < b - a + 1 || tmp.empty()) continue;
    worst = std::max(worst, std::fabs(upper_median(tmp.begin(), tmp.end())));
  }
  return worst;
}

// Per-thread rows of W columns.
struct Rows {
  std::vector<double> cen, in, out, tmp, settled;
};

/// Measures stave s: cen = where its lines put its centre; in = cen against
/// cen at the middle column (the input's levelness); out = the same after the
/// field moves smooth_centre to its middle row. Returns false when the middle column
/// has no measure. *before and *after are their segment levels.
bool measure_stave(const Page& pg, PlaneRows plane, int s, int h, double tol, int len, Rows& r,
                   double* before, double* after) {
  const int W = pg.W, m = W / 2, xl = pg.xl[s], xr = pg.xr[s];
  const double* smooth_centre = pg.smooth_centre[s];
  const double sp = pg.spacing[s];
  r.cen.assign(W, std::nan(""));
  for (int x = xl; x <= xr; ++x) {
    double d;
    if (line_consensus(plane, x, pg.H, smooth_centre[x], sp, h, tol, 4, &d)) r.cen[x] = smooth_centre[x] + d;
  }
  // The lines' centre at the middle column: their median over a few
  // spacings around it (the lines are smooth there, the curve need not be);
  // the field takes the curve's own row there, smooth_centre[m], as the stave's level.
  const int R = std::max(5, static_cast<int>(2 * sp));
  r.tmp.clear();
  for (int x = std::max(xl, m - R); x <= std::min(xr, m + R); ++x)
    if (!std::isnan(r.cen[x])) r.tmp.push_back(r.cen[x]);
  if (r.tmp.empty()) return false;
  const double dm = upper_median(r.tmp.begin(), r.tmp.end()) - smooth_centre[m];
  r.in.assign(W, std::nan(""));
  r.out.assign(W, std::nan(""));
  for (int x = xl; x <= xr; ++x) {
    if (std::isnan(r.cen[x])) continue;
    r.in[x] = r.cen[x] - (smooth_centre[m] + dm);
    r.out[x] = (r.cen[x] - smooth_centre[x]) - dm;
  }
  *before = segment_level(r.in, xl, xr, len, r.tmp);
  *after = segment_level(r.out, xl, xr, len, r.tmp);
  return true;
}

/// check_stave: every stave is settled on its own lines: each column where
/// its five lines agree on a centre (within a quarter space of the curve: a
/// window half a space off would read the next line as this one) gives the
/// fit that centre instead of the tracker's, which a beam can pull along,
/// and the curve is fitted again, twice (the windows follow the new curve).
/// The lines' centres are taken less their median offset from the curve
/// (a line's darkness centroid and the tracker's estimate can differ by a
/// fraction of a row all along), so the lines give the shape and the stave
/// keeps its row. The tracker's own centres (measured_centre) stay as measured. The
/// settled curve is kept unless it measures less level than the tracker's;
/// if even the better curve comes out worse than the input, the stave is
/// made level at its middle row, so the field leaves it as read.
Checked check_stave(Page& pg, PlaneRows plane, int s, Rows& r) {
  const double sp = pg.spacing[s];
  const double t = pg.line_thickness > 0.0 ? pg.line_thickness : sp / 8;
  const int h = std::max(1, static_cast<int>(sp / 2 - t / 2 - 0.5));
  // Rows: centroids of clean lines wander far less, while a beam or a head
  // in one line's window pulls it by up to half a row; at 0.3 that line is
  // left out of the consensus instead of bending the stave's centre.
  const double tol = 0.3;
  const int len = std::max(50, static_cast<int>(4 * sp));
  double before = 0.0, after = 0.0;
  if (!measure_stave(pg, plane, s, h, tol, len, r, &before, &after)) return Checked::fine;
  const int W = pg.W, xl = pg.xl[s], xr = pg.xr[s];
  std::vector<double> smooth_centre(pg.smooth_centre[s], pg.smooth_centre[s] + W);
  Checked res = Checked::fine;
  for (int pass = 0; pass < 2; ++pass) {
    r.tmp.clear();
    for (int x = xl; x <= xr; ++x) {
      const double d = r.cen[x] - pg.smooth_centre[s][x];
      if (std::fabs(d) <= sp / 4) r.tmp.push_back(d);
    }
    if (r.tmp.empty()) break;
    const double bias = upper_median(r.tmp.begin(), r.tmp.end());
    // Columns without a line centre are left to the fit to bridge, unless
    // no line centre lies within two spaces (a knot's reach): there, as at
    // an end the lines do not show, the tracker's centre is all there is.
    const int near = static_cast<int>(2 * sp);
    r.settled.assign(W, std::nan(""));
    int last = -W;
    for (int x = xl; x <= xr; ++x) {
      if (std::fabs(r.cen[x] - pg.smooth_centre[s][x]) <= sp / 4) {
        r.settled[x] = r.cen[x] - bias;
        last = x;
      } else if (x - last > near) {
        r.settled[x] = pg.measured_centre[s][x];
      }
    }
    last = 2 * W;
    for (int x = xr; x >= xl; --x) {
      if (std::fabs(r.cen[x] - pg.smooth_centre[s][x]) <= sp / 4)
        last = x;
      else if (last - x <= near)
        r.settled[x] = std::nan("");
    }
    smooth_stave_on(pg, s, r.settled.data());
    double b2 = 0.0, a2 = 0.0;
    if (!measure_stave(pg, plane, s, h, tol, len, r, &b2, &a2)) break;
    if (a2 <= after + STRAY) {
      after = std::min(after, a2);
      std::copy(pg.smooth_centre[s], pg.smooth_centre[s] + W, smooth_centre.begin());
      res = Checked::refitted;
    }
  }
  std::copy(smooth_centre.begin(), smooth_centre.end(), pg.smooth_centre[s]);
  if (after > before + WORSE) {
    const double mid = pg.smooth_centre[s][W / 2];
    for (int x = xl; x <= xr; ++x) pg.smooth_centre[s][x] = mid;
    return Checked::kept;
  }
  return res;
}

}  // namespace

/// guard_levels: staves on threads, each alone; the counts go to the page.
void guard_levels(Page& pg, PlaneRows plane) {
  std::vector<Checked> done(static_cast<std::size_t>(pg.stave_count), Checked::fine);
  parallel_for(pg.threads, 0, pg.stave_count, [&](int s0, int s1) {
    Rows r;
    for (int s = s0; s < s1; ++s) done[s] = check_stave(pg, plane, s, r);
  });
  pg.staves_refit = static_cast<int>(std::count(done.begin(), done.end(), Checked::refitted));
  pg.staves_kept = static_cast<int>(std::count(done.begin(), done.end(), Checked::kept));
}

}  // namespace stavefix
