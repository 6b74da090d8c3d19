// The lean of the verticals along each stave: stems and bar lines cross a
// stave's band, so the band summed down columns that are sheared by the
// verticals' own lean gives the column profile with the sharpest peaks.
#include <algorithm>
#include <cmath>

#include "core/parallel.hpp"
#include "field/field.hpp"

namespace stavefix {

namespace {

constexpr double LEAN_MAX = 0.14;     // tan 8 degrees: the steepest lean looked for
constexpr double COARSE = 0.01;       // trial step over the whole range
constexpr int FINE_STEPS = 5;         // then this many steps each side of the best coarse trial
constexpr double FINE = COARSE / FINE_STEPS;
constexpr double WINDOW_SPACINGS = 16.0;  // a window's length: a few notes
constexpr double BAND_SPACINGS = 3.0;     // half the band: the stave and a spacing each side
constexpr int WINDOW_MIN = 48;            // columns; shorter staves give no window
// Spacings left out at a stave's start: its clef, whose long stroke slants
// and whose curves read as one (the line through the staves' left ends has
// the system's bar line).
constexpr double CLEF_SPACINGS = 5.0;
constexpr double GAUSS = 0.8;             // pixels: the reading kernel of a shifted row
constexpr int TAPS = 6;                   // its taps: past 2.5 sigmas on either side at any shift

struct Window {
  int s = 0, x0 = 0, x1 = 0;  // stave and columns x0 .. x1 - 1
};

/// sharpness: the energy of the column profile's steps when the band of
/// half-height R around the stave rows `rows` (one per column of x0 .. x1 - 1)
/// is summed down columns sheared by lean k. A row shifted by a fraction of a
/// pixel is read through a gaussian of GAUSS pixels, not linearly: linear
/// reading smooths a row by how far its shift lies from a whole pixel, so the
/// unsheared trial (every shift whole) would always look the sharpest; the
/// gaussian smooths every shift alike, if it has taps enough (TAPS): cut at
/// four, it kept more of the finest detail at a whole shift than at a half,
/// and leans under a degree read up to half too small. prof holds x1 - x0
/// values. When
/// `at` is given it receives the column where the sharpness lies (the
/// centroid of its terms).
double sharpness(PlaneRows z, int H, const int* rows, int x0, int x1, int R, double k, double* prof,
                 double* at = nullptr) {
  const int n = x1 - x0;
  std::fill(prof, prof + n, 0.0);
  for (int d = -R; d <= R; d++) {
    const double off = k * d;
    const int i0 = static_cast<int>(std::floor(off));
    const double f = off - i0;
    double t[TAPS], sum = 0.0;
    for (int j = 0; j < TAPS; j++) {
      const double u = (j - TAPS / 2 + 1 - f) / GAUSS;
      sum += t[j] = std::exp(-0.5 * u * u);
    }
    for (double& v : t) v /= sum;
    for (int i = 0; i < n; i++) {
      const int y = rows[i] + d;
      if (y < 0 || y >= H) continue;
      const float* row = z[y] + x0 + i + i0 - TAPS / 2 + 1;
      double v = 0.0;
      for (int j = 0; j < TAPS; j++) v += t[j] * row[j];
      prof[i] += v;
    }
  }
  double e = 0.0, ex = 0.0;
  for (int i = 1; i + 1 < n; i++) {
    const double g = prof[i + 1] - 2.0 * prof[i] + prof[i - 1];
    e += g * g;
    ex += g * g * i;
  }
  if (at) *at = e > 0.0 ? x0 + ex / e : 0.5 * (x0 + x1 - 1);
  return e;
}

/// measure_window: the lean of one window: the best of the coarse trials,
/// refined by the fine trials around it and a parabola through the best
/// fine trial and its neighbours; none when the best coarse trial is the
/// steepest either way. The weight is how much sharper the
/// profile is there than at the worst coarse trial.
LeanSample measure_window(const Page& pg, PlaneRows z, const Window& w, int* rows, double* prof) {
  LeanSample out;
  const CurveRows smooth_centre = pg.smooth_centre;
  const double sp = pg.spacing[w.s];
  const int R = std::max(2, static_cast<int>(std::lround(BAND_SPACINGS * sp)));
  const int n = w.x1 - w.x0;
  int known = 0, first = -1;
  for (int i = 0; i < n; i++) {
    const double v = smooth_centre[w.s][w.x0 + i];
    if (std::isnan(v)) continue;
    rows[i] = static_cast<int>(std::lround(v));
    if (first < 0) first = i;
    known++;
  }
  if (known < n / 2) return out;
  // Columns without a stave value take the nearest value to their left (the
  // first value for those before it).
  for (int i = 0; i < first; i++) rows[i] = rows[first];
  for (int i = first + 1; i < n; i++)
    if (std::isnan(smooth_centre[w.s][w.x0 + i])) rows[i] = rows[i - 1];
  const int H = pg.H;
  double best = -1.0, worst = -1.0, kc = 0.0;
  const int coarse = static_cast<int>(std::lround(LEAN_MAX / COARSE));
  for (int j = -coarse; j <= coarse; j++) {
    const double e = sharpness(z, H, rows, w.x0, w.x1, R, j * COARSE, prof);
    if (e > best) best = e, kc = j * COARSE;
    if (worst < 0.0 || e < worst) worst = e;
  }
  double fine[2 * FINE_STEPS + 1];
  for (int j = -FINE_STEPS; j <= FINE_STEPS; j++)
    fine[j + FINE_STEPS] = j == 0 ? best : sharpness(z, H, rows, w.x0, w.x1, R, kc + j * FINE, prof);
  int m = FINE_STEPS;
  for (int j = 0; j <= 2 * FINE_STEPS; j++)
    if (fine[j] > fine[m]) m = j;
  double k = kc + (m - FINE_STEPS) * FINE;
  if (m > 0 && m < 2 * FINE_STEPS) {
    const double l = fine[m - 1], c = fine[m], r = fine[m + 1];
    const double den = l - 2.0 * c + r;
    if (den < 0.0) k += 0.5 * (l - r) / den * FINE;
  }
  // Sharpest at the steepest trial: the lean lies outside the range looked
  // at, or the window has nothing upright (a slur's flank, a hairpin).
  if (!(best > 0.0) || std::abs(kc) >= coarse * COARSE - 0.5 * COARSE) return out;
  out.stave = w.s;
  // Where the verticals are: the lean changes across a page seen in
  // perspective, so the window's middle would misplace a lean read off
  // verticals bunched at one side.
  sharpness(z, H, rows, w.x0, w.x1, R, k, prof, &out.x);
  const int c = std::clamp(static_cast<int>(std::lround(out.x)) - w.x0, 0, n - 1);
  out.y = std::isnan(smooth_centre[w.s][w.x0 + c]) ? rows[c] : smooth_centre[w.s][w.x0 + c];
  out.lean = k;
  out.weight = (fine[m] - worst) / fine[m];
  return out;
}

}  // namespace

/// stave_lean: every stave is cut into windows of about WINDOW_SPACINGS
/// spacings between its clef and its end, kept clear of the page's sides by
/// the widest shear; the windows are measured on threads, each into its own
/// slot, so the samples are the same for any thread count. Windows without a
/// result are left out.
std::vector<LeanSample> stave_lean(const Page& pg, PlaneRows z) {
  std::vector<Window> windows;
  const int W = pg.W;
  int widest = 0;
  for (int s = 0; s < pg.stave_count; s++) {
    const double sp = pg.spacing[s];
    if (!(sp > 0.0)) continue;
    const int R = std::max(2, static_cast<int>(std::lround(BAND_SPACINGS * sp)));
    const int margin = static_cast<int>(std::ceil((LEAN_MAX + COARSE) * R)) + TAPS / 2;
    const int a = std::max(pg.xl[s] + static_cast<int>(std::lround(CLEF_SPACINGS * sp)), margin);
    const int b = std::min(pg.xr[s] + 1, W - margin);
    const int len = std::max(WINDOW_MIN, static_cast<int>(std::lround(WINDOW_SPACINGS * sp)));
    const int count = (b - a) / len;
    for (int i = 0; i < count; i++) {
      const int x0 = a + static_cast<int>(static_cast<long long>(b - a) * i / count);
      const int x1 = a + static_cast<int>(static_cast<long long>(b - a) * (i + 1) / count);
      windows.push_back({s, x0, x1});
      widest = std::max(widest, x1 - x0);
    }
  }
  std::vector<LeanSample> found(windows.size());
  parallel_for(pg.threads, 0, static_cast<int>(windows.size()), [&](int i0, int i1) {
    std::vector<int> rows(static_cast<std::size_t>(widest));
    std::vector<double> prof(static_cast<std::size_t>(widest));
    for (int i = i0; i < i1; i++) found[i] = measure_window(pg, z, windows[i], rows.data(), prof.data());
  });
  std::vector<LeanSample> out;
  for (const LeanSample& f : found)
    if (f.weight > 0.0) out.push_back(f);
  return out;
}

}  // namespace stavefix
