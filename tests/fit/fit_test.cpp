// Tests of the matrix inversion and the robust least-squares fits: known
// inverses, closed-form straight-line fits, outlier rejection and fatal ends.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/fatal.hpp"
#include "fit/fit.hpp"

namespace {

using namespace stavefix;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Runs f, expecting the run to end with status 1 and the singular-matrix
// message, printed and carried by the stage's end alike.
template <class F>
void expect_no_inverse(F f) {
  testing::internal::CaptureStderr();
  const RunEnd end = stage_status(f);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "No inverse matrix ...\n");
  EXPECT_EQ(end.status, 1);
  EXPECT_EQ(end.message, "No inverse matrix ...");
}

// Closed-form ordinary least-squares line through (x[i], y[i]): intercept, slope.
void ols(const double* x, const double* y, int n, double& a, double& b) {
  double mx = 0, my = 0;
  for (int i = 0; i < n; ++i) {
    mx += x[i];
    my += y[i];
  }
  mx /= n;
  my /= n;
  double sxy = 0, sxx = 0;
  for (int i = 0; i < n; ++i) {
    sxy += (x[i] - mx) * (y[i] - my);
    sxx += (x[i] - mx) * (x[i] - mx);
  }
  b = sxy / sxx;
  a = my - b * mx;
}

struct SweepCase {
  double a[2][2];
  double inv[2][2];
};

TEST(Sweep, InvertsTwoByTwo) {
  const SweepCase cases[] = {
      {{{2, 1}, {1, 1}}, {{1, -1}, {-1, 2}}},
      {{{0, 1}, {1, 0}}, {{0, 1}, {1, 0}}},   // needs the row swap
      {{{4, 0}, {0, 0.5}}, {{0.25, 0}, {0, 2}}},
  };
  for (const auto& c : cases) {
    double a[9][9] = {}, b[9][9];
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) a[i][j] = c.a[i][j];
    a[5][5] = 7.0;  // outside the block: must not matter
    const double keep = a[0][0];
    EXPECT_EQ(sweep(a, b, 2), 0);
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) EXPECT_NEAR(b[i][j], c.inv[i][j], 1e-15) << i << "," << j;
    EXPECT_EQ(a[0][0], keep);  // input untouched
  }
}

TEST(Sweep, NineByNineTimesInverseIsIdentity) {
  double a[9][9], b[9][9];
  for (int i = 0; i < 9; ++i)
    for (int j = 0; j < 9; ++j) a[i][j] = 1.0 / (i + j + 1) + (i == j ? 1.0 : 0.0);
  sweep(a, b, 9);
  for (int i = 0; i < 9; ++i) {
    for (int j = 0; j < 9; ++j) {
      double s = 0;
      for (int k = 0; k < 9; ++k) s += a[i][k] * b[k][j];
      EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-12);
    }
  }
}

TEST(Sweep, SingularMatrixEndsRun) {
  double a[9][9] = {}, b[9][9];
  a[0][0] = 1;
  a[0][1] = 2;
  a[1][0] = 2;
  a[1][1] = 4;
  expect_no_inverse([&] { sweep(a, b, 2); });
}

// The tracker's use: 50 slots, slot 0 the column to predict with a NaN value.
TEST(Lsft, TwoSamplePrediction) {
  double x[50], y[50], f[50], coef[2];
  for (int i = 0; i < 50; ++i) {
    x[i] = 0;
    y[i] = NaN;
  }
  x[0] = 102;
  x[1] = 100;
  y[1] = 50.0;
  x[2] = 101;
  y[2] = 50.2;
  robust_polyfit(x, y, f, 0, 49, 1, 2.0, coef);
  EXPECT_NEAR(f[0], 50.4, 1e-9);
  EXPECT_NEAR(coef[1], 0.2, 1e-9);
}

// 49 samples on y = 0.25 x + 100 at 1000..1048, the one at 1039 raised by 100;
// slot 0 predicts at 1049.
struct Raised {
  double x[50], y[50], f[50], coef[2];
  Raised() {
    x[0] = 1049;
    y[0] = NaN;
    for (int i = 1; i < 50; ++i) {
      x[i] = 1000 + (i - 1);
      y[i] = 0.25 * x[i] + 100;
    }
    y[40] += 100;  // x[40] = 1039
  }
};

TEST(Lsft, RobustPassesDropRaisedSample) {
  Raised r;
  const double sigma = robust_polyfit(r.x, r.y, r.f, 0, 49, 1, 2.0, r.coef);
  EXPECT_NEAR(r.f[0], 362.25, 1e-9);
  EXPECT_NEAR(r.f[40], 0.25 * 1039 + 100, 1e-9);  // still gets the line's value
  EXPECT_LT(sigma, 1e-9);  // the raised sample took no part in the last pass
}

TEST(Lsft, SinglePassWithLargeK) {
  Raised r;
  robust_polyfit(r.x, r.y, r.f, 0, 49, 1, 10.0, r.coef);
  double a, b;
  ols(r.x + 1, r.y + 1, 49, a, b);  // all samples, the raised one included
  EXPECT_NEAR(r.f[0], a + b * 1049, 1e-9);
  EXPECT_NEAR(r.f[0], 368.12, 0.005);
}

// An exact fit (rms 0) keeps its polynomial instead of ending the run.
TEST(Lsft, ConstantSamplesGiveConstantLine) {
  double x[50], y[50], f[50], coef[2];
  for (int i = 0; i < 50; ++i) {
    x[i] = i;
    y[i] = 5.0;
  }
  y[0] = NaN;
  EXPECT_NO_THROW(robust_polyfit(x, y, f, 0, 49, 1, 2.0, coef));
  for (int i = 0; i < 50; ++i) EXPECT_DOUBLE_EQ(f[i], 5.0) << i;
  EXPECT_NEAR(coef[1], 0.0, 1e-15);
}

// Constant rows fitted with a high degree leave residuals of rounding size,
// not exactly 0; they count as exact rather than seeding a rejection.
TEST(Lsfit, ConstantRowWithRoundingResidualsIsExact) {
  static double y[3750], f[3750];
  for (double v : {1360.0, 880.0, 100.0}) {
    for (int i = 0; i < 3750; ++i) y[i] = v;
    double coef[9];
    EXPECT_NO_THROW(robust_polyfit_centred(y, f, 1, 398, 6, 2.0, coef)) << v;
    for (int i = 1; i <= 398; ++i) ASSERT_NEAR(f[i], v, 1e-9) << v << " at " << i;
  }
}

// A pass that would admit fewer samples than the degree needs keeps the last
// fit: with k = 0.3 nothing lies close enough to the first line.
TEST(Lsft, TooFewAdmittedKeepsPreviousFit) {
  double x[4] = {0, 1, 2, 3}, y[4] = {0, 10, -10, 0}, f[4], coef[2];
  double a, b;
  ols(x, y, 4, a, b);
  EXPECT_NO_THROW(robust_polyfit(x, y, f, 0, 3, 1, 0.3, coef));
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(f[i], a + b * x[i], 1e-12);
  // With k = 0.5 the two nearest samples survive and the next pass fits them.
  EXPECT_NO_THROW(robust_polyfit(x, y, f, 0, 3, 1, 0.5, coef));
  EXPECT_NEAR(coef[0], 0.0, 1e-12);
  EXPECT_NEAR(coef[1], 0.0, 1e-12);
}

TEST(Lsft, SingularFirstPassEndsRun) {
  double x[5] = {1, 1, 1, 2, 3}, y[5] = {4, 5, 6, NaN, NaN}, f[5], coef[2];
  expect_no_inverse([&] { robust_polyfit(x, y, f, 0, 4, 1, 2.0, coef); });  // one distinct position
  double yn[5] = {NaN, NaN, NaN, NaN, NaN};
  expect_no_inverse([&] { robust_polyfit(x, yn, f, 0, 4, 1, 2.0, coef); });  // nothing admitted
}

TEST(Lsft, NanPositionGetsNanAndRangeIsRespected) {
  double x[8], y[8], f[8], coef[3];
  for (int i = 0; i < 8; ++i) {
    x[i] = i;
    y[i] = 1.0 + 2.0 * i - 0.5 * i * i;
    f[i] = -99.0;
  }
  x[4] = NaN;
  robust_polyfit(x, y, f, 1, 6, 2, 2.0, coef);
  EXPECT_EQ(f[0], -99.0);
  EXPECT_EQ(f[7], -99.0);
  EXPECT_TRUE(std::isnan(f[4]));
  for (int i : {1, 2, 3, 5, 6}) EXPECT_NEAR(f[i], y[i], 1e-9);
  EXPECT_NEAR(coef[0], 1.0, 1e-9);
  EXPECT_NEAR(coef[1], 2.0, 1e-9);
  EXPECT_NEAR(coef[2], -0.5, 1e-9);
}

// robust_polyfit_centred's positions: centre (first + last) / 2, scaled by 1/1000. A fit of
// y = i recovers the centre as coef[0] and 1000 as the slope.
TEST(Lsfit, CentredScaledPositions) {
  struct {
    int first, last;
    double centre;
  } cases[] = {{10, 20, 15.0}, {10, 21, 15.5}, {0, 3749, 1874.5}};
  static double y[3750], f[3750];
  for (const auto& c : cases) {
    for (int i = 0; i < 3750; ++i) {
      y[i] = i;
      f[i] = -1.0;
    }
    double coef[2];
    robust_polyfit_centred(y, f, c.first, c.last, 1, 10.0, coef);
    EXPECT_NEAR(coef[0], c.centre, 1e-9);
    EXPECT_NEAR(coef[1], 1000.0, 1e-6);
    if (c.first > 0) {
      EXPECT_EQ(f[c.first - 1], -1.0);
    }
    if (c.last < 3749) {
      EXPECT_EQ(f[c.last + 1], -1.0);
    }
  }
}

// The smoothing use: degree 8 over a page row with gaps and a few spikes.
TEST(Lsfit, DegreeEightSmoothsBentRowAndRejectsSpikes) {
  static double y[3750], f[3750];
  auto curve = [](int i) {
    const double u = (i - 1500.0) / 1000.0;
    return 800.0 + 12.0 * u * u - 3.0 * u * u * u + 0.7 * u;
  };
  for (int i = 0; i < 3750; ++i) y[i] = NaN;
  for (int i = 100; i <= 2900; ++i) y[i] = (i % 97 == 0) ? NaN : curve(i);
  for (int i = 300; i < 2900; i += 211) y[i] += 30.0;  // spikes
  double coef[9];
  robust_polyfit_centred(y, f, 100, 2900, 8, 2.0, coef);
  double worst = 0;
  for (int i = 100; i <= 2900; ++i) worst = std::max(worst, std::fabs(f[i] - curve(i)));
  EXPECT_LT(worst, 1e-6);
}

}  // namespace
