// The lean of the lines through the staves' ends: engraved staves start at
// one column (the system's left edge) and end at another (the right margin),
// so the line through their left ends, and the one through their right
// ends, lean with the page at its sides, from the tallest verticals it has.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/median.hpp"
#include "field/field.hpp"

namespace stavefix {

namespace {

constexpr int ENDS_MIN = 3;            // staves whose ends make a line
constexpr double MISFIT_SPACINGS = 0.3;  // an end further off the line is not on it (an indent, a short stave)
constexpr double END_WEIGHT = 1.0;     // weight per end on the line, a sure window's
constexpr double EDGE_SPACINGS = 2.0;  // an end this near the page's side is where the page was cut, not the stave
constexpr double AGREE = 0.0175;       // tan 1 degree: the line and the verticals near it must agree this well

struct End {
  double x, y;
};

/// line_fit: least squares x = x0 + k (y - ym) over the ends that count;
/// false with fewer than two or no spread in y. *se: the standard error of
/// k from the ends' scatter about the line, never below what whole columns
/// leave (a twelfth of a pixel squared; 0 with two ends).
bool line_fit(const std::vector<End>& e, const std::vector<char>& in, double* k, double* x0, double* ym,
              double* se) {
  double n = 0, sy = 0, sx = 0;
  for (std::size_t i = 0; i < e.size(); i++)
    if (in[i]) n++, sy += e[i].y, sx += e[i].x;
  if (n < 2) return false;
  *ym = sy / n;
  const double xm = sx / n;
  double syy = 0, sxy = 0;
  for (std::size_t i = 0; i < e.size(); i++)
    if (in[i]) syy += (e[i].y - *ym) * (e[i].y - *ym), sxy += (e[i].y - *ym) * (e[i].x - xm);
  if (syy <= 0.0) return false;
  *k = sxy / syy;
  *x0 = xm;
  double sr = 0;
  for (std::size_t i = 0; i < e.size(); i++)
    if (in[i]) {
      const double r = e[i].x - (xm + *k * (e[i].y - *ym));
      sr += r * r;
    }
  *se = n > 2 ? std::sqrt(std::max(sr / (n - 2), 1.0 / 12.0) / syy) : 0.0;
  return true;
}

/// near_lean: the median lean of the windows whose verticals lie within a
/// quarter of the page's width of column x; NaN when there are none.
double near_lean(const std::vector<LeanSample>& windows, double x, int W) {
  std::vector<double> v;
  for (const LeanSample& w : windows)
    if (std::fabs(w.x - x) <= 0.25 * W) v.push_back(w.lean);
  if (v.empty()) return std::nan("");
  return upper_median(v.begin(), v.end());
}

/// side_lean: the line through one side's ends. The line is fitted, the end
/// furthest off it dropped while it lies more than MISFIT_SPACINGS spacings
/// off; the line is kept when ENDS_MIN ends and half of the page's staves
/// remain on it and its lean agrees with the verticals near it.
void side_lean(const std::vector<End>& e, int staves, double spacing, const std::vector<LeanSample>& windows,
               int W, std::vector<LeanSample>& out) {
  if (static_cast<int>(e.size()) < ENDS_MIN) return;
  std::vector<char> in(e.size(), 1);
  int kept = static_cast<int>(e.size());
  double k = 0, x0 = 0, ym = 0, se = 0;
  while (kept >= ENDS_MIN && line_fit(e, in, &k, &x0, &ym, &se)) {
    int worst = -1;
    double far = MISFIT_SPACINGS * spacing;
    for (std::size_t i = 0; i < e.size(); i++) {
      const double off = std::fabs(e[i].x - (x0 + k * (e[i].y - ym)));
      if (in[i] && off > far) far = off, worst = static_cast<int>(i);
    }
    if (worst < 0) {
      if (2 * kept < staves) return;
      const double near = near_lean(windows, x0, W);
      if (!(std::fabs(near - k) <= AGREE)) return;
      LeanSample s;
      s.x = x0;
      s.y = ym;
      s.lean = k;
      s.weight = END_WEIGHT * kept;
      s.error = se;
      out.push_back(s);
      return;
    }
    in[worst] = 0;
    kept--;
  }
}

}  // namespace

/// stave_ends_lean: the ends are each stave's first and last column with a
/// value and its centre row there, unless they lie at the page's sides; the
/// spacing that judges the misfit is the staves' median.
std::vector<LeanSample> stave_ends_lean(const Page& pg, const std::vector<LeanSample>& windows) {
  std::vector<LeanSample> out;
  std::vector<End> left, right;
  std::vector<double> spacing;
  for (int s = 0; s < pg.stave_count; s++) {
    const int a = pg.xl[s], b = pg.xr[s];
    if (a < 0 || b >= pg.W || a > b || std::isnan(pg.smooth_centre[s][a]) || std::isnan(pg.smooth_centre[s][b])) continue;
    const double edge = EDGE_SPACINGS * pg.spacing[s];
    if (a > edge) left.push_back({static_cast<double>(a), pg.smooth_centre[s][a]});
    if (b < pg.W - 1 - edge) right.push_back({static_cast<double>(b), pg.smooth_centre[s][b]});
    spacing.push_back(pg.spacing[s]);
  }
  if (spacing.empty()) return out;
  const double sp = upper_median(spacing.begin(), spacing.end());
  const int staves = static_cast<int>(spacing.size());
  side_lean(left, staves, sp, windows, pg.W, out);
  side_lean(right, staves, sp, windows, pg.W, out);
  return out;
}

}  // namespace stavefix
