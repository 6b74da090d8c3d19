// Tests of the robust spline fit against curves known in closed form: lines
// kept exactly (across gaps too), creases and sharp ends followed where one
// polynomial cannot, jumps of a line left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "fit/fit.hpp"

namespace {

using namespace stavefix;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

struct Fitted {
  std::vector<double> y, f;
  double rms = 0;
};

Fitted fit_curve(int n, const std::function<double(int)>& curve, double gap, double floor) {
  Fitted r;
  r.y.resize(n);
  r.f.resize(n);
  for (int i = 0; i < n; ++i) r.y[i] = curve(i);
  SplineWork work;
  r.rms = robust_spline_fit(r.y.data(), r.f.data(), 0, n - 1, gap, 2.0, floor, work);
  return r;
}

// Largest |fit - truth| over columns a..b.
double worst(const Fitted& r, const std::function<double(int)>& truth, int a, int b) {
  double w = 0;
  for (int i = a; i <= b; ++i) w = std::max(w, std::fabs(r.f[i] - truth(i)));
  return w;
}

TEST(Spline, IntervalsAtMostTheGap) {
  EXPECT_EQ(spline_intervals(0, 999, 64.0), 16);   // 999 / 64 = 15.6
  EXPECT_EQ(spline_intervals(0, 640, 64.0), 10);   // exactly
  EXPECT_EQ(spline_intervals(5, 20, 64.0), 1);     // shorter than one gap
  EXPECT_EQ(spline_intervals(3, 3, 64.0), 1);      // one column
}

TEST(Spline, KeepsAStraightLineAcrossGaps) {
  // The curvature penalty is zero on a line, so the fit is the line itself,
  // also over a stretch without samples and at the range's ends.
  const auto line = [](int i) { return 300.0 + 0.013 * i; };
  std::vector<double> y(1200), f(1200);
  for (int i = 0; i < 1200; ++i) y[i] = (i >= 400 && i < 650) || i < 30 ? NaN : line(i);
  SplineWork work;
  const double rms = robust_spline_fit(y.data(), f.data(), 0, 1199, 64.0, 2.0, 1.0, work);
  EXPECT_LT(rms, 1e-6);
  for (int i = 0; i < 1200; ++i) EXPECT_NEAR(f[i], line(i), 1e-6) << i;
}

// A stave centre with its sharpest bend at a crease or at an end: the spline
// follows it everywhere, ends included; a degree-8 polynomial over the same
// columns misses by far more.
struct BendCase {
  const char* name;
  std::function<double(int)> curve;
  double spline_limit;  // largest miss of the spline, rows
  double poly_miss;     // the polynomial misses by at least this much
};

TEST(Spline, FollowsCreasesAndSharpEnds) {
  const int n = 2000;
  const BendCase cases[] = {
      {"crease near the end", [](int i) { return 500.0 + 4.0 * std::max(0.0, 1.0 - std::fabs(i - 1700.0) / 300.0); },
       0.5, 0.8},
      {"curl in the last fifth",
       [](int i) { const double e = std::max(0.0, (i - 1600.0) / 400.0); return 500.0 + 30.0 * e * e; }, 0.3, 0.5},
  };
  for (const BendCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Fitted r = fit_curve(n, c.curve, 64.0, 1.0);
    EXPECT_LE(worst(r, c.curve, 0, n - 1), c.spline_limit);
    EXPECT_LE(worst(r, c.curve, n - 100, n - 1), c.spline_limit);  // the end holds too
    std::vector<double> poly(n);
    double coef[9];
    robust_polyfit_centred(r.y.data(), poly.data(), 0, n - 1, 8, 2.0, coef);
    double miss = 0;
    for (int i = 0; i < n; ++i) miss = std::max(miss, std::fabs(poly[i] - c.curve(i)));
    EXPECT_GE(miss, c.poly_miss);
  }
}

TEST(Spline, LeavesOutJumpsButNotTheEndOfACurl) {
  // A tracker that jumped a line (12 rows) over a few columns: left out, the
  // curve stays on the level stave there.
  const auto level = [](int) { return 700.0; };
  const auto jumped = [&](int i) { return (i >= 500 && i < 510) || (i >= 1300 && i < 1304) ? 712.0 : level(i); };
  const Fitted r = fit_curve(1600, jumped, 64.0, 1.0);
  EXPECT_LE(worst(r, level, 0, 1599), 0.05);
  // A curl rising in the last 150 columns: its columns lie off the first
  // pass's curve by under the floor, so they stay in and the end is held;
  // with no floor the 2-rms limit (a tiny rms on clean data) drops them.
  const auto curl = [](int i) { const double e = std::max(0.0, (i - 1450.0) / 150.0); return 700.0 + 6.0 * e * e * e; };
  const Fitted kept = fit_curve(1600, curl, 64.0, 1.0);
  const Fitted dropped = fit_curve(1600, curl, 64.0, 0.0);
  EXPECT_LE(worst(kept, curl, 1450, 1599), 0.3);
  EXPECT_GT(worst(dropped, curl, 1450, 1599), worst(kept, curl, 1450, 1599));
}

TEST(Spline, TooFewSamples) {
  std::vector<double> y(50, NaN), f(50, 1.0);
  y[20] = 3.0;
  SplineWork work;
  EXPECT_TRUE(std::isnan(robust_spline_fit(y.data(), f.data(), 0, 49, 64.0, 2.0, 1.0, work)));
  for (double v : f) EXPECT_EQ(v, 0.0);
}

}  // namespace
