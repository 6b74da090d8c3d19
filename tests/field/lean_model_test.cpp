// The smooth lean fitted to windows' samples: a known lean over the page
// (even, growing across it, growing across and down it) comes back from
// samples scattered over the staves, with a fifth of them wild; too few
// sure samples give none.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "field/field.hpp"

using namespace stavefix;

namespace {

constexpr int W = 2000, H = 2800;

struct Truth {
  const char* name;
  double a, b, c, d;  // the lean a + b X + c Y + d X Y, X and Y from the middle in page sizes
  bool one_row;       // every sample on one stave's row
};

double truth_at(const Truth& t, double x, double y) {
  const double X = (x - 0.5 * (W - 1)) / W, Y = (y - 0.5 * (H - 1)) / H;
  return t.a + t.b * X + t.c * Y + t.d * X * Y;
}

// Samples on 10 staves (or one) and 8 windows each, every fifth one wild
// (a lean 0.1 off), the rest off by a small alternating error.
std::vector<LeanSample> samples_of(const Truth& t) {
  std::vector<LeanSample> out;
  const int rows = t.one_row ? 1 : 10;
  int i = 0;
  for (int r = 0; r < rows; r++)
    for (int k = 0; k < 8; k++, i++) {
      LeanSample s;
      s.stave = r;
      s.x = 150 + k * 240;
      s.y = t.one_row ? 900 : 200 + r * 260;
      s.lean = truth_at(t, s.x, s.y) + (i % 5 == 0 ? 0.1 : (i % 2 ? 0.001 : -0.001));
      s.weight = 0.9;
      out.push_back(s);
    }
  return out;
}

const Truth truths[] = {
    {"even", -0.05, 0, 0, 0, false},
    {"across", 0.0, 0.09, 0, 0, false},
    {"across_and_down", 0.01, 0.08, 0.01, 0.06, false},
    {"one_row", 0.03, 0.05, 0, 0, true},
};

}  // namespace

TEST(LeanModel, KnownLeansComeBackDespiteWildSamples) {
  for (const Truth& t : truths) {
    SCOPED_TRACE(t.name);
    const LeanModel m = fit_lean(samples_of(t), W, H);
    ASSERT_TRUE(m.found);
    // Over the staves' area (the single row: along it) the fit is within a
    // twentieth of a degree.
    for (double x : {150.0, 1000.0, 1830.0})
      for (double y : t.one_row ? std::vector<double>{900.0} : std::vector<double>{200.0, 1400.0, 2540.0})
        EXPECT_NEAR(m.at(x, y), truth_at(t, x, y), 0.0009) << x << ", " << y;
  }
}

TEST(LeanModel, TooFewSureSamplesGiveNone) {
  std::vector<LeanSample> s = samples_of(truths[0]);
  s.resize(3);
  EXPECT_FALSE(fit_lean(s, W, H).found);
  s = samples_of(truths[0]);
  for (LeanSample& l : s) l.weight = 0.01;  // a profile as sharp at every lean
  EXPECT_FALSE(fit_lean(s, W, H).found);
}
