// Robust polynomial fit of a curve sampled at integer positions, with the
// positions centred on the middle of the range and scaled down by 1000.
#include <vector>

#include "fit/fit.hpp"

namespace stavefix {

/// Fits y[first..last] at positions (i - centre) / 1000 into yfit; returns the rms.
double robust_polyfit_centred(const double* y, double* yfit, int first, int last, int degree, double k,
             double* coef) {
  // Positions indexed like y; only first..last are set (and read).
  std::vector<double> x(last >= first ? static_cast<std::size_t>(last) + 1 : 0);
  const double centre = (first + last) / 2.0;
  for (int i = first; i <= last; ++i) x[i] = (i - centre) / 1000.0;
  return robust_polyfit(x.data(), y, yfit, first, last, degree, k, coef);
}

}  // namespace stavefix
