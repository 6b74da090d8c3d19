// Robust polynomial least-squares fit: up to three passes, each leaving out
// the samples that lay k rms or further from the previous pass's curve.
#include <cmath>

#include "fit/fit.hpp"
#include "fit/sweep_block.hpp"

namespace stavefix {

namespace {

/// True when sample i takes part in a pass whose previous rms is sigma.
inline bool admitted(const double* x, const double* y, const double* yfit, int i, double k,
                     double sigma) {
  return !std::isnan(x[i]) && !std::isnan(y[i]) && k * sigma > std::fabs(y[i] - yfit[i]);
}

/// The fit of robust_polyfit. A pass that matched its samples exactly, or after which
/// fewer than degree + 1 samples would be admitted, ends the iteration with
/// the polynomial it has: another pass could only meet a singular system.
/// "Exactly" means an rms of at most 1e-9 of the largest admitted |y| (or of
/// 1): below that the residuals are rounding, and rejecting by them would
/// keep an arbitrary, clustered subset of the samples.
///
/// Fixed > 0 is the degree known when compiled (the tracker's straight line,
/// fitted once a column), so its loops unroll; 0 reads runtime_degree. Both
/// do the same operations in the same order, so the bits are the same.
template <int Fixed>
double fit(const double* x, const double* y, double* yfit, int first, int last, int runtime_degree,
           double k, double* coef) {
  const int degree = Fixed > 0 ? Fixed : runtime_degree;
  for (int i = first; i <= last; ++i) yfit[i] = 0.0;
  double sigma = 1e10;
  const int passes = (k > 9.0) ? 1 : 3;
  const int nc = degree + 1;
  double exact = 0.0;  // rms at or below which the last pass was exact

  for (int pass = 0; pass < passes; ++pass) {
    if (pass > 0 && sigma <= exact) break;

    double sx[17] = {0.0};  // sums of x^m, m = 1 .. 2 * degree
    double sy[9] = {0.0};   // sums of y * x^m, m = 0 .. degree
    int count = 0;
    double ymax = 1.0;
    for (int i = first; i <= last; ++i) {
      if (!admitted(x, y, yfit, i, k, sigma)) continue;
      ++count;
      if (std::fabs(y[i]) > ymax) ymax = std::fabs(y[i]);
      const double xi = x[i];
      double p = xi;
      for (int m = 1; m <= 2 * degree; ++m) {
        sx[m] += p;
        p *= xi;
      }
      p = 1.0;
      for (int m = 0; m <= degree; ++m) {
        sy[m] += y[i] * p;
        p *= xi;
      }
    }
    // Too few samples left for another pass: its sums are dropped unused.
    if (pass > 0 && count < nc) break;
    const double nn = static_cast<double>(count);
    sx[0] = 1.0;
    for (int m = 1; m <= 2 * degree; ++m) sx[m] /= nn;
    for (int m = 0; m <= degree; ++m) sy[m] /= nn;

    double mat[9][9];
    double inv[9][9];
    for (int q = 0; q < nc; ++q) {
      for (int p = 0; p < nc; ++p) mat[q][p] = sx[q + p];
    }
    sweep_block<(Fixed > 0 ? Fixed + 1 : 0)>(mat, inv, nc);
    for (int q = 0; q < nc; ++q) {
      double c = 0.0;
      for (int p = 0; p < nc; ++p) c += inv[q][p] * sy[p];
      coef[q] = c;
    }

    double ss = 0.0;
    int used = 0;
    for (int i = first; i <= last; ++i) {
      double v = coef[degree];
      for (int q = degree - 1; q >= 0; --q) v = v * x[i] + coef[q];
      yfit[i] = v;
      const double d = y[i] - v;
      if (k * sigma > std::fabs(d)) {
        ss += d * d;
        ++used;
      }
    }
    sigma = std::sqrt(ss / used);
    exact = 1e-9 * ymax;
  }
  return sigma;
}

}  // namespace

/// Fits a polynomial of the given degree to samples first..last, rejecting
/// outliers over up to three passes; fills yfit everywhere in the range and
/// returns the rms of the last pass (see fit for the passes).
double robust_polyfit(const double* x, const double* y, double* yfit, int first, int last, int degree,
            double k, double* coef) {
  if (degree == 1) return fit<1>(x, y, yfit, first, last, degree, k, coef);
  return fit<0>(x, y, yfit, first, last, degree, k, coef);
}

}  // namespace stavefix
