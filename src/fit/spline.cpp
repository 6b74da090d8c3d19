// Robust cubic spline fit: uniform knots over the range, least squares with
// a light curvature penalty, up to three passes that leave out outliers.
// Unlike one polynomial over the whole range, a spline holds at the range's
// ends and at a sharp bend (a crease) as well as in the middle.
#include <algorithm>
#include <cmath>

#include "fit/fit.hpp"

namespace stavefix {

namespace {

// Weight of the second-difference penalty per sample of an interval: small
// enough to leave the data's shape alone, enough to carry the curve straight
// across intervals without samples.
constexpr double BEND_PENALTY = 1e-4;

/// The four cubic B-spline weights at u (0..1) in its interval.
inline void basis(double u, double* b) {
  const double v = 1.0 - u;
  b[0] = v * v * v / 6.0;
  b[1] = (3.0 * u * u * u - 6.0 * u * u + 4.0) / 6.0;
  b[2] = (-3.0 * u * u * u + 3.0 * u * u + 3.0 * u + 1.0) / 6.0;
  b[3] = u * u * u / 6.0;
}

/// Interval and place in it of position i.
inline int interval_of(int i, int first, double step, int n, double* u) {
  const double t = (i - first) / step;
  int j = static_cast<int>(t);
  if (j > n - 1) j = n - 1;
  *u = t - j;
  return j;
}

/// Solves the symmetric banded system (half bandwidth 3) in place by
/// Cholesky: a[r * 4 + d] is entry (r, r + d). False when not positive definite.
bool solve_banded(double* a, double* rhs, int m) {
  for (int r = 0; r < m; ++r) {
    double d = a[r * 4];
    for (int k = std::max(0, r - 3); k < r; ++k) d -= a[k * 4 + (r - k)] * a[k * 4 + (r - k)];
    if (!(d > 1e-300)) return false;
    d = std::sqrt(d);
    a[r * 4] = d;
    for (int c = r + 1; c <= std::min(m - 1, r + 3); ++c) {
      double v = a[r * 4 + (c - r)];
      for (int k = std::max(0, c - 3); k < r; ++k) v -= a[k * 4 + (r - k)] * a[k * 4 + (c - k)];
      a[r * 4 + (c - r)] = v / d;
    }
  }
  for (int r = 0; r < m; ++r) {
    double v = rhs[r];
    for (int k = std::max(0, r - 3); k < r; ++k) v -= a[k * 4 + (r - k)] * rhs[k];
    rhs[r] = v / a[r * 4];
  }
  for (int r = m - 1; r >= 0; --r) {
    double v = rhs[r];
    for (int c = r + 1; c <= std::min(m - 1, r + 3); ++c) v -= a[r * 4 + (c - r)] * rhs[c];
    rhs[r] = v / a[r * 4];
  }
  return true;
}

}  // namespace

int spline_intervals(int first, int last, double knot_gap) {
  const int span = last - first;
  if (span <= 0 || !(knot_gap > 0.0)) return 1;
  return std::max(1, static_cast<int>(std::ceil(span / knot_gap)));
}

/// robust_spline_fit: the passes of robust_polyfit on a spline. Each pass sums the admitted
/// samples (within max(k rms, min_limit) of the last pass's curve) into the
/// banded normal equations, adds the penalty and solves; a pass without a
/// solution (too few samples left) keeps the last curve.
double robust_spline_fit(const double* y, double* yfit, int first, int last, double knot_gap, double k,
              double min_limit, SplineWork& w) {
  const int n = spline_intervals(first, last, knot_gap);
  const int m = n + 3;
  const double step = last > first ? static_cast<double>(last - first) / n : 1.0;
  w.band.resize(static_cast<std::size_t>(m) * 4);
  w.rhs.resize(static_cast<std::size_t>(m));
  for (int i = first; i <= last; ++i) yfit[i] = 0.0;
  const int passes = (k > 9.0) ? 1 : 3;
  double sigma = 1e10;
  bool have = false;
  double limit = 0.0;
  for (int pass = 0; pass < passes; ++pass) {
    limit = std::max(k * sigma, min_limit);
    std::fill(w.band.begin(), w.band.end(), 0.0);
    std::fill(w.rhs.begin(), w.rhs.end(), 0.0);
    int count = 0;
    for (int i = first; i <= last; ++i) {
      if (std::isnan(y[i]) || (have && !(limit > std::fabs(y[i] - yfit[i])))) continue;
      double u, b[4];
      const int j = interval_of(i, first, step, n, &u);
      basis(u, b);
      for (int p = 0; p < 4; ++p) {
        for (int q = p; q < 4; ++q) w.band[(j + p) * 4 + (q - p)] += b[p] * b[q];
        w.rhs[j + p] += b[p] * y[i];
      }
      ++count;
    }
    if (count < 2) break;
    // lambda * sum of (c[r] - 2 c[r+1] + c[r+2])^2, lambda scaled by the
    // samples an interval holds so the balance does not depend on the gap.
    const double lambda = BEND_PENALTY * count / n;
    static const double d2[3] = {1.0, -2.0, 1.0};
    for (int r = 0; r + 2 < m; ++r)
      for (int p = 0; p < 3; ++p)
        for (int q = p; q < 3; ++q) w.band[(r + p) * 4 + (q - p)] += lambda * d2[p] * d2[q];
    if (!solve_banded(w.band.data(), w.rhs.data(), m)) break;
    double ss = 0.0;
    int used = 0;
    for (int i = first; i <= last; ++i) {
      double u, b[4];
      const int j = interval_of(i, first, step, n, &u);
      basis(u, b);
      const double* c = w.rhs.data() + j;
      const double v = b[0] * c[0] + b[1] * c[1] + b[2] * c[2] + b[3] * c[3];
      const double d = std::isnan(y[i]) ? std::nan("") : y[i] - v;
      if (!std::isnan(d) && limit > std::fabs(d)) {
        ss += d * d;
        ++used;
      }
      yfit[i] = v;
    }
    have = true;
    if (used == 0) break;
    sigma = std::sqrt(ss / used);
    if (sigma <= 1e-12) break;  // exact: another pass would reject by rounding
  }
  return have ? sigma : std::nan("");
}

}  // namespace stavefix
