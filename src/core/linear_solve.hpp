// Small dense linear systems, written once: Gaussian elimination with partial
// pivoting for one right-hand side, and Gauss-Jordan elimination with partial
// pivoting for the inverse (the least-squares fits' normal equations). Both
// work on fixed-size arrays on the caller's stack, allocate nothing and do
// the same operations in the same order on every call, so their bits are
// reproducible. They are two methods, not one: their operations (and so
// their last bits) differ, and each caller keeps the one it has always used.
#pragma once

#include <cmath>
#include <utility>

namespace stavefix {

/// solve_gauss: solves the leading n x n block of A x = r (rows of N, n <= N) into
/// out[0..n) by elimination, the row of the largest |pivot| (the first of
/// equals) swapped up in each column, then back substitution. A and r are
/// overwritten. False (out untouched) when a pivot is below 1e-12 in
/// magnitude: singular, or too near it to trust. A NaN pivot is not caught
/// (NaN then fills out).
template <int N>
bool solve_gauss(double (*A)[N], double* r, double* out, int n) {
  for (int c = 0; c < n; c++) {
    int p = c;
    for (int i = c + 1; i < n; i++)
      if (std::fabs(A[i][c]) > std::fabs(A[p][c])) p = i;
    if (std::fabs(A[p][c]) < 1e-12) return false;
    std::swap(A[p], A[c]);
    std::swap(r[p], r[c]);
    for (int i = c + 1; i < n; i++) {
      const double f = A[i][c] / A[c][c];
      for (int j = c; j < n; j++) A[i][j] -= f * A[c][j];
      r[i] -= f * r[c];
    }
  }
  for (int c = n - 1; c >= 0; c--) {
    double v = r[c];
    for (int j = c + 1; j < n; j++) v -= A[c][j] * out[j];
    out[c] = v / A[c][c];
  }
  return true;
}

/// invert_gauss_jordan: the inverse of the leading n x n block of a into b
/// (rows of N; a untouched; n = Fixed when Fixed > 0, so the loops unroll, else
/// runtime_n; n <= N). Each column's pivot is the entry of strictly largest
/// magnitude at or below the diagonal (the first of equals; NaN never wins).
/// False, b left part-way, when that pivot is below 1e-15 in magnitude.
template <int Fixed, int N>
bool invert_gauss_jordan(const double (*a)[N], double (*b)[N], int runtime_n) {
  const int n = Fixed > 0 ? Fixed : runtime_n;
  double w[N][N];
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      w[i][j] = a[i][j];
      b[i][j] = (i == j) ? 1.0 : 0.0;
    }
  }
  for (int j = 0; j < n; ++j) {
    double piv = 0.0;
    int pr = j;
    for (int i = j; i < n; ++i) {
      if (std::fabs(w[i][j]) > std::fabs(piv)) {
        piv = w[i][j];
        pr = i;
      }
    }
    if (std::fabs(piv) < 1e-15) return false;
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
  return true;
}

}  // namespace stavefix
