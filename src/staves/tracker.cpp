// Stave tracking: follows one seeded stave column by column to the right edge
// and then to the left edge, recording its centre in its row of measured_centre.
#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/median.hpp"
#include "fit/fit.hpp"
#include "staves/cell.hpp"
#include "staves/staves.hpp"
#include "staves/tracker.hpp"

namespace stavefix {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr int HIST = 50;  // history slots; slot 0 is the column being predicted

/// Mean of the five line rows, summed in line order.
inline double mean5(const double* P) { return (P[0] + P[1] + P[2] + P[3] + P[4]) / 5; }

/// Sum over the five lines of the grey value at P[k] + o, interpolated between rows.
double offset_sum(PlaneRows z, const double* P, int o, int xt, int H) {
  double s = 0.0;
  for (int k = 0; k < 5; ++k) {
    const int w = static_cast<int>(P[k]);
    s += cell(z, w + o, xt, H) * (w + 1 - P[k]) + cell(z, w + 1 + o, xt, H) * (P[k] - w);
  }
  return s;
}

/// Locks the predicted pattern onto the ink: the offset -5..5 with the largest
/// sum, kept only when it stands out from its neighbours by 64.
int best_offset(PlaneRows z, const double* P, int xt, int H) {
  double S[11];
  int b = -5;
  for (int o = -5; o <= 5; ++o) {
    S[o + 5] = offset_sum(z, P, o, xt, H);
    if (S[o + 5] > S[b + 5]) b = o;
  }
  const double sb = S[b + 5];
  if (b > 2) {
    if (sb - S[b - 3 + 5] < 64) b = 0;
  } else if (b < -2) {
    if (sb - S[b + 2 + 5] < 64) b = 0;
  } else if (sb - S[b - 3 + 5] < 64 || sb - S[b + 2 + 5] < 64) {
    b = 0;
  }
  return b;
}

/// Outcome of measuring one line in a column.
enum class Line { measured, missing, stop, edge_skip };

/// Measures the line expected at row P near column xt. Sets dev to the
/// measured row minus P, or NaN. Returns stop when the stave has run into
/// blank paper, edge_skip when an edge column must end its measuring.
Line measure_line(PlaneRows z, double P, int xt, int dir, int W, int H, double& dev) {
  int w = static_cast<int>(P + 0.5);
  bool blank = true;
  for (int y = w - 2; y <= w + 2; ++y) {
    if (cell(z, y, xt, H) >= 64) blank = false;
  }
  if (blank) {
    if (blank_box(z, w, xt, 5, 50 * dir, H, W) != 0) return Line::stop;
    if (blank_box(z, w, xt, 50, 25 * dir, H, W) != 0) return Line::stop;
    if (xt == 0 || xt == W - 1) return Line::edge_skip;
    dev = NaN;
    return Line::missing;
  }
  // Climb to the peak, never past the page's first or last row.
  while (w + 1 <= H - 1 && cell(z, w + 1, xt, H) >= cell(z, w, xt, H)) ++w;
  const int e = w + 1;
  while (w - 1 >= 0 && cell(z, w - 1, xt, H) >= cell(z, w, xt, H)) --w;
  if (e - w > 5 || w - 2 > P) {
    dev = NaN;
    return Line::missing;
  }
  const float top = cell(z, w, xt, H);
  const float below = cell(z, e, xt, H);
  const float above = cell(z, w - 1, xt, H);
  if (cell(z, w - 5, xt, H) < 64 && cell(z, w + 5, xt, H) < 64 && top > 64) {
    // The shift towards the darker neighbour is worked in single precision.
    const float shift =
        static_cast<float>(e - w + 1) * (below - above) / (2.0f * top - below - above) / 4.0f;
    dev = ((w + e - 1) / 2.0 + shift) - P;
    return Line::measured;
  }
  dev = NaN;
  return Line::missing;
}

}  // namespace

/// Sets the carried correction back to its starting value 0.
void reset_tracker(Detection& det) { det.corr = 0.0; }

/// Follows the seed across the page into measured_centre[s] (track_curve on the page
/// record's row s, its staves 0..s-1 and its carried correction).
Merges track_stave(Page& pg, Detection& det, const stave_seed& seed, int s, PlaneRows z) {
  Track t;
  t.row = pg.measured_centre[s];
  t.staves = pg.measured_centre;
  t.nstaves = s;
  t.corr = det.corr;
  const Merges m = track_curve(z, pg.W, pg.H, seed, t);
  take_track(pg, det, s, t);
  return m;
}

/// The correction carries over only when the candidate set one (corr
/// changes nowhere else), so a track made from another starting value
/// leaves the page's own as it was.
void take_track(StaveList& pg, Detection& det, int s, const Track& t) {
  pg.nfull[s] = t.nfull;
  if (t.corr_set) det.corr = t.corr;
}

/// Follows the seed across the page into t.row: right pass, then left pass.
/// Columns 0 and W-1 stay NaN unless a stop or a merge writes them; every
/// column of the row is written. Returns the accepted staves the candidate
/// merged with; t.nfull counts only the candidate's own full columns.
Merges track_curve(PlaneRows z, int W, int H, const stave_seed& seed, Track& t) {
  Merges merges;
  double* const measured_centre = t.row;
  // The shift of the whole stave decided in the latest column that measured a
  // line; it carries over from candidate to candidate and page to page.
  double& corr = t.corr;
  const int x0 = seed.x0;
  const double* L = seed.L;
  const double* r = seed.r;
  double hx[HIST], hy[HIST], fit[HIST], coef[2] = {0.0, 0.0};
  double P[5], pred[5], dev[5], d = seed.spacing;
  for (int i = 0; i < HIST; ++i) {
    hx[i] = 0.0;
    hy[i] = NaN;
  }
  for (int k = 0; k < 5; ++k) P[k] = pred[k] = L[k];

  // No value of an earlier candidate or page may pose as this stave's ends.
  if (x0 != 0) measured_centre[0] = NaN;
  if (x0 != W - 1) measured_centre[W - 1] = NaN;

  int xt = x0, dir = 1, lost = 0;
  t.nfull = 0;

  // Ends the current pass: NaN from xt to the edge it was heading for.
  auto stop_pass = [&]() {
    if (dir > 0) {
      for (int x = xt; x <= W - 1; ++x) measured_centre[x] = NaN;
      xt = W - 1;
    } else {
      for (int x = xt; x >= 0; --x) measured_centre[x] = NaN;
      xt = 0;
    }
  };

  while (xt > 0) {
    xt += dir;
    if (xt == W) {
      xt = x0 - 1;
      dir = -1;
    }
    if (std::abs(xt - x0) == 1) {  // pass start: back to the seed
      d = (L[0] - L[4]) / 4;
      for (int k = 0; k < 5; ++k) {
        P[k] = L[k];
        pred[k] = r[k] * (2 - k) * d + seed.centre;
      }
      for (int i = 0; i < HIST; ++i) hy[i] = NaN;
      hx[1] = x0;
      hy[1] = seed.centre;
    }

    // Prediction from a straight line through the history, once it is long enough.
    if (!std::isnan(hy[25])) {
      hx[0] = xt;
      hy[0] = NaN;
      robust_polyfit(hx, hy, fit, 0, HIST - 1, 1, 2.0, coef);
      for (int k = 0; k < 5; ++k) P[k] = pred[k] = r[k] * (2 - k) * d + fit[0];
      const int b = best_offset(z, P, xt, H);
      for (int k = 0; k < 5; ++k) P[k] += b;
    } else {
      coef[1] = 0.0;
    }

    // Measuring, lowest line first.
    bool stopped = false;
    for (int k = 0; k < 5; ++k) {
      const Line res = measure_line(z, P[k], xt, dir, W, H, dev[k]);
      if (res == Line::stop) {
        stopped = true;
        break;
      }
      if (res == Line::edge_skip) break;
    }
    if (stopped) {
      stop_pass();
      continue;
    }
    // Edge columns are measured (a stop may end the pass there) but record nothing.
    if (xt == 0 || xt == W - 1) continue;

    int n = 0;
    for (int k = 0; k < 5; ++k) {
      if (!std::isnan(dev[k])) ++n;
    }
    if (n == 0) {
      measured_centre[xt] = NaN;
      if (++lost == 50) stop_pass();
      continue;
    }

    // Correction. A lone measured line, whichever it is, may shift the stave by
    // at most 0.2 rows more or less than the previous correction did.
    if (n == 1) {
      t.corr_read = t.corr_read || !t.corr_set;
      for (int k = 0; k < 5; ++k) {
        if (std::isnan(dev[k])) continue;
        if (dev[k] > corr + 0.2) dev[k] = corr + 0.2;
        if (dev[k] < corr - 0.2) dev[k] = corr - 0.2;
      }
    }
    double measured[5];  // the n lines measured
    for (int k = 0, i = 0; k < 5; ++k)
      if (!std::isnan(dev[k])) measured[i++] = dev[k];
    double c;
    if (n == 1) {
      c = coef[1];
    } else {
      c = averaged_median(measured, measured + n);
    }
    corr = c;
    t.corr_set = true;
    for (int k = 0; k < 5; ++k) pred[k] += c;

    // Acceptance: a line that agrees with the stave moves to its measured row.
    int m = 0;
    for (int k = 0; k < 5; ++k) {
      if (std::fabs(dev[k] - c) < 1.1 && std::fabs(P[k] + dev[k] - pred[k]) < 2) {
        P[k] += dev[k];
        ++m;
      } else {
        P[k] += c;
      }
    }
    lost = 0;
    measured_centre[xt] = (m >= 3) ? mean5(P) : NaN;

    // Merge with the first earlier stave met within 5 rows: the candidate
    // takes that stave's curve from here to the edge. The stave leaves the
    // list only if the candidate is accepted (on its own full columns), so a
    // rejected candidate cannot delete a real stave.
    const int xcol = xt;
    for (int j = 0; j < t.nstaves; ++j) {
      const double* other = t.staves[j];
      if (!(std::fabs(measured_centre[xcol] - other[xcol]) < 5)) continue;
      if (dir > 0) {
        for (int x = xcol; x <= W - 1; ++x) measured_centre[x] = other[x];
        merges.with[0] = j;
        xt = W - 1;
      } else {
        // Mirror towards the left edge; column 0 of row j may only hold the
        // merge mark or NaN, so row s gets NaN there, and tracking ends.
        for (int x = xcol; x >= 1; --x) measured_centre[x] = other[x];
        measured_centre[0] = NaN;
        merges.with[1] = j;
        xt = 0;
      }
      break;
    }

    if (m == 5) {
      d = (P[0] - P[4]) / 4;
      ++t.nfull;
    }

    // History: newest entry in slot 1; the stave is rebuilt around its centre.
    for (int i = HIST - 2; i >= 1; --i) {
      hx[i + 1] = hx[i];
      hy[i + 1] = hy[i];
    }
    hx[1] = xcol;
    hy[1] = mean5(P);
    for (int k = 0; k < 5; ++k) P[k] = pred[k] = r[k] * (2 - k) * d + hy[1];
  }
  return merges;
}

}  // namespace stavefix
