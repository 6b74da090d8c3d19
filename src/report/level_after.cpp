// level_after: a five-line comb at the stave's spacing, fitted in every
// column of the output plane from the middle outward, each column searched
// near the last one's centre. It reads only the warped darkness, so it
// checks the field and the warp rather than repeating them.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/interpolate.hpp"
#include "core/median.hpp"
#include "report/page_report.hpp"

namespace stavefix {

namespace {

constexpr int SKIP = 10;           // columns left out at each end of a stave
constexpr double LINE_SHARE = 0.5; // least line darkness, as a share of the stave's median

// Darkness of column x at row y, linear between rows; empty cells and rows
// off the page are paper.
double at(const Picture& pic, int x, double y) {
  const int i = static_cast<int>(std::floor(y));
  const double t = y - i;
  auto cell = [&](int r) {
    if (r < 0 || r >= pic.H) return 0.0;
    const float v = pic.zo[r][x];
    return std::isnan(v) ? 0.0 : static_cast<double>(v);
  };
  return blend(cell(i), cell(i + 1), t);
}

struct Fit {
  double centre = 0;
  double mass = 0;  // darkness of the weakest line above the paper
  bool ok = false;
};

/// Coarse: lines dark, gaps light; then each line's darkness centroid above
/// the gaps' level, and the comb refitted to them (free centre and scale).
Fit fit_column(const Picture& pic, int x, double guide, double sp) {
  const double win = std::min(3.0, 0.4 * sp);
  double best = guide, best_r = -1e300;
  for (double c = guide - win; c <= guide + win + 1e-9; c += 0.25) {  // the centroids refine it
    double r = 0;
    for (int k = 0; k < 5; ++k) r += at(pic, x, c + (k - 2) * sp);
    for (int k = 0; k < 4; ++k) r -= 1.25 * at(pic, x, c + (k - 1.5) * sp);
    if (r > best_r) best_r = r, best = c;
  }
  double gaps[4];
  for (int k = 0; k < 4; ++k) gaps[k] = at(pic, x, best + (k - 1.5) * sp);
  const double paper = averaged_median(gaps, gaps + 4);
  const double w = std::min(0.45 * sp, 5.0);
  Fit fit;
  double pos[5], weakest = 1e300;
  for (int k = 0; k < 5; ++k) {
    const double p = best + (k - 2) * sp;
    double m = 0, my = 0;
    for (int y = static_cast<int>(std::ceil(p - w)); y <= static_cast<int>(std::floor(p + w)); ++y) {
      const double d = at(pic, x, y) - paper;
      if (d > 0) m += d, my += d * y;
    }
    if (m <= 1e-6) return fit;
    pos[k] = my / m;
    weakest = std::min(weakest, m);
  }
  double a = 0, so = 0, sop = 0;
  for (int k = 0; k < 5; ++k) a += pos[k] / 5.0;
  for (int k = 0; k < 5; ++k) so += (k - 2) * sp * (k - 2) * sp, sop += (k - 2) * sp * (pos[k] - a);
  const double b = sop / so;
  double misfit = 0;
  for (int k = 0; k < 5; ++k) misfit = std::max(misfit, std::fabs(pos[k] - a - b * (k - 2) * sp));
  fit.centre = a;
  fit.mass = weakest;
  fit.ok = std::fabs(b - 1.0) <= 0.1 && misfit <= std::max(0.5, 0.1 * sp) && std::fabs(a - best) <= 1.0;
  return fit;
}

}  // namespace

/// The middle column is searched where the field sends the stave's centre
/// (its row plus zy there); the columns beyond follow the last comb held.
void level_after(const Picture& pic, const StaveList& list, int s, StaveReport* st) {
  st->after_columns = 0;
  st->after_max = st->after_rms = std::nan("");
  const int a = std::max(st->left + SKIP, 0), b = std::min(st->right - SKIP, pic.W - 1);
  const double sp = st->spacing;
  if (a > b || !(sp > 1.0)) return;
  const int xm = std::clamp(pic.W / 2, a, b);
  const double y0 = list.smooth_centre[s][xm];
  if (std::isnan(y0)) return;
  const int r = std::clamp(static_cast<int>(std::lround(y0)), 0, pic.H - 1);
  const double land = y0 + static_cast<double>(pic.zy[r][xm]);
  std::vector<Fit> fits(static_cast<std::size_t>(b - a + 1));
  for (int dir = 1; dir >= -1; dir -= 2) {
    double guide = land;
    for (int x = dir > 0 ? xm : xm - 1; x >= a && x <= b; x += dir) {
      Fit& f = fits[static_cast<std::size_t>(x - a)];
      f = fit_column(pic, x, guide, sp);
      if (f.ok) guide = f.centre;
    }
  }
  // Columns where ink hides a line (a head, a beam) or clutter forms a comb
  // of its own show a line far weaker than the stave's usual.
  std::vector<double> masses;
  for (const Fit& f : fits)
    if (f.ok) masses.push_back(f.mass);
  if (masses.empty()) return;
  const double floor_mass = LINE_SHARE * upper_median(masses.begin(), masses.end());
  double sum = 0;
  int n = 0;
  for (const Fit& f : fits)
    if (f.ok && f.mass >= floor_mass) sum += f.centre, ++n;
  const double mean = sum / n;
  double mx = 0, ss = 0;
  for (const Fit& f : fits)
    if (f.ok && f.mass >= floor_mass) {
      const double d = std::fabs(f.centre - mean);
      mx = std::max(mx, d);
      ss += d * d;
    }
  st->after_columns = n;
  st->after_max = mx;
  st->after_rms = std::sqrt(ss / n);
}

}  // namespace stavefix
