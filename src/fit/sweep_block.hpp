// The elimination behind sweep, as an inline template: Gauss-Jordan with
// partial pivoting on the leading n x n block of a 9 x 9 matrix. With the
// size known when compiled (the tracker's 2 x 2 straight-line fit, once a
// column) its loops unroll; both forms do the same operations in the same
// order, so the bits are the same.
#pragma once

#include <cmath>
#include <cstdio>

#include "core/fatal.hpp"

namespace stavefix {

/// Inverts the leading n x n block of a into b (n = Fixed when Fixed > 0,
/// else runtime_n); a singular block ends the run.
template <int Fixed>
inline void sweep_block(const double a[9][9], double b[9][9], int runtime_n) {
  const int n = Fixed > 0 ? Fixed : runtime_n;
  double w[9][9];
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      w[i][j] = a[i][j];
      b[i][j] = (i == j) ? 1.0 : 0.0;
    }
  }
  for (int j = 0; j < n; ++j) {
    // Strictly larger magnitude wins, so the first of equals stays and NaN never wins.
    double piv = 0.0;
    int pr = j;
    for (int i = j; i < n; ++i) {
      if (std::fabs(w[i][j]) > std::fabs(piv)) {
        piv = w[i][j];
        pr = i;
      }
    }
    if (std::fabs(piv) < 1e-15) {
      end_run(1, "No inverse matrix ...");
    }
    if (pr != j) {
      for (int c = 0; c < n; ++c) {
        double t = w[j][c];
        w[j][c] = w[pr][c];
        w[pr][c] = t;
        t = b[j][c];
        b[j][c] = b[pr][c];
        b[pr][c] = t;
      }
    }
    for (int c = 0; c < n; ++c) {
      w[j][c] /= piv;
      b[j][c] /= piv;
    }
    for (int i = 0; i < n; ++i) {
      if (i == j) continue;
      const double f = w[i][j];
      for (int c = 0; c < n; ++c) {
        w[i][c] -= f * w[j][c];
        b[i][c] -= f * b[j][c];
      }
    }
  }
}

}  // namespace stavefix
