// The two small dense solvers: systems built from a known solution are
// solved back to it, a zero on the diagonal needs the row swap, and a
// singular (or nearly singular) system is refused; the inverse times the
// matrix is the identity, and its unrolled form gives the same bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/linear_solve.hpp"

using namespace stavefix;

namespace {

struct SolveCase {
  int n;
  std::vector<std::vector<double>> A;
  std::vector<double> x;  // the known solution; r = A x
};

const SolveCase solve_cases[] = {
    {1, {{4}}, {2.5}},
    {2, {{0, 1}, {1, 0}}, {3, -7}},                                // zero pivot: needs the swap
    {3, {{2, 1, -1}, {-3, -1, 2}, {-2, 1, 2}}, {2, 3, -1}},
    {4, {{1e-3, 2, 0, 1}, {3, 0, 1, 0}, {0, 1, 5, 2}, {1, 1, 1, 7}}, {1, -2, 0.5, 4}},
};

}  // namespace

TEST(SolveGauss, KnownSolutions) {
  for (const SolveCase& c : solve_cases) {
    double A[4][4] = {}, r[4] = {}, out[4] = {};
    for (int i = 0; i < c.n; ++i) {
      for (int j = 0; j < c.n; ++j) {
        A[i][j] = c.A[i][j];
        r[i] += c.A[i][j] * c.x[j];
      }
    }
    ASSERT_TRUE(solve_gauss(A, r, out, c.n)) << "n " << c.n;
    for (int i = 0; i < c.n; ++i) EXPECT_NEAR(out[i], c.x[i], 1e-12) << "n " << c.n << " x" << i;
  }
}

// Rank-deficient, all zero, and a pivot below 1e-12: refused, out untouched.
TEST(SolveGauss, SingularSystemsFail) {
  const double singular[3][3][3] = {
      {{1, 2, 3}, {2, 4, 6}, {0, 1, 1}},
      {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
      {{1, 0, 0}, {0, 1e-13, 0}, {0, 0, 1}},
  };
  for (const auto& m : singular) {
    double A[3][3], r[3] = {1, 2, 3}, out[3] = {-9, -9, -9};
    std::memcpy(A, m, sizeof A);
    EXPECT_FALSE(solve_gauss(A, r, out, 3));
    for (double v : out) EXPECT_EQ(v, -9);
  }
}

// Inverse times matrix is the identity; on a singular block it fails.
TEST(InvertGaussJordan, InverseTimesMatrixIsIdentity) {
  for (int n : {1, 2, 5, 9}) {
    double a[9][9] = {}, b[9][9];
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        a[i][j] = 1.0 / (i + j + 1) + (i == j ? 1.0 : 0.0) + (j == 0 && i > 0 ? 3.0 : 0.0);
    ASSERT_TRUE(invert_gauss_jordan<0>(a, b, n)) << n;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        double s = 0.0;
        for (int k = 0; k < n; ++k) s += a[i][k] * b[k][j];
        EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-12) << n << ": " << i << "," << j;
      }
  }
  double s[9][9] = {}, b[9][9];
  s[0][0] = 1, s[0][1] = 2, s[1][0] = 2, s[1][1] = 4;
  EXPECT_FALSE(invert_gauss_jordan<0>(s, b, 2));
  EXPECT_FALSE(invert_gauss_jordan<2>(s, b, 0));
}

// The size known when compiled (unrolled) and read at run time: same bits.
TEST(InvertGaussJordan, FixedSizeGivesTheSameBits) {
  double a[9][9] = {}, fixed[9][9], runtime[9][9];
  a[0][0] = 0.3, a[0][1] = 7.1, a[0][2] = -2.2;
  a[1][0] = 5.5, a[1][1] = 0.9, a[1][2] = 1.7;
  a[2][0] = -1.3, a[2][1] = 4.4, a[2][2] = 6.6;
  ASSERT_TRUE(invert_gauss_jordan<3>(a, fixed, 0));
  ASSERT_TRUE(invert_gauss_jordan<0>(a, runtime, 3));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(std::memcmp(fixed[i], runtime[i], 3 * sizeof(double)), 0) << i;
}

// The two methods solve one system to the same answer (within rounding).
TEST(LinearSolve, EliminationAndInverseAgree) {
  const double m[4][4] = {{4, 1, 0, 2}, {1, 5, 1, 0}, {0, 1, 6, 1}, {2, 0, 1, 7}};
  const double rhs[4] = {1, -2, 3, 0.5};
  double A[4][4], r[4], x[4], a[9][9] = {}, inv[9][9];
  std::memcpy(A, m, sizeof A);
  std::memcpy(r, rhs, sizeof r);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) a[i][j] = m[i][j];
  ASSERT_TRUE(solve_gauss(A, r, x, 4));
  ASSERT_TRUE(invert_gauss_jordan<0>(a, inv, 4));
  for (int i = 0; i < 4; ++i) {
    double y = 0.0;
    for (int j = 0; j < 4; ++j) y += inv[i][j] * rhs[j];
    EXPECT_NEAR(x[i], y, 1e-14) << i;
  }
}
