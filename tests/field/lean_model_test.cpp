// The smooth lean fitted to windows' samples: a known lean over the page
// (even, growing across it, growing across and down it) comes back from
// samples scattered over the staves, with a fifth of them wild; too few
// sure samples give none; samples whose lean does not stand out from their
// spread give none either (level), however the line through the staves'
// ends leans; the model holds its lean past the rows it was measured on.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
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

namespace {

// Samples on 12 staves of 8 windows each, their lean `lean` plus a spread
// of about sd (a fixed pseudo-random draw), a stave's windows sharing a
// part of it, and every seventh window wild (a clef or a slur read as a
// vertical).
std::vector<LeanSample> noisy_samples(double lean, double sd, unsigned seed) {
  std::vector<LeanSample> out;
  std::mt19937 g(seed);
  auto uniform = [&] { return (g() >> 8) / 16777216.0 - 0.5; };  // -0.5 .. 0.5
  int i = 0;
  for (int r = 0; r < 12; r++) {
    const double shared = sd * uniform();
    for (int k = 0; k < 8; k++, i++) {
      LeanSample s;
      s.stave = r;
      s.x = 150 + k * 240;
      s.y = 200 + r * 210;
      s.lean = lean + shared + 2.0 * sd * uniform() + (i % 7 == 3 ? 0.04 * uniform() : 0.0);
      s.weight = 0.5 + uniform() * 0.8;
      out.push_back(s);
    }
  }
  return out;
}

}  // namespace

TEST(LeanModel, LevelSamplesGiveNoneAndAnEvenLeanComesBack) {
  struct Case {
    const char* name;
    double lean;  // of every window
    double sd;    // the windows' spread
    double end;   // lean of the line through the right ends (weighing 12 windows); NaN: no line
    bool level;   // no lean told from none
  };
  const Case cases[] = {
      {"level", 0.0, 0.001, std::nan(""), true},
      {"level_spread", 0.0, 0.008, std::nan(""), true},
      {"level_with_aslant_margin", 0.0, 0.001, 0.005, true},
      {"half_a_degree", 0.0087, 0.001, std::nan(""), false},
      {"half_a_degree_with_its_margin", 0.0087, 0.001, 0.0087, false},
      {"a_degree_spread", 0.0175, 0.008, std::nan(""), false},
  };
  // The test keeps a term once in a thousand times by chance, four terms:
  // of 100 level pages a few may show a lean.
  constexpr int PAGES = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int found = 0;
    for (unsigned seed = 1; seed <= PAGES; seed++) {
      std::vector<LeanSample> s = noisy_samples(c.lean, c.sd, seed);
      if (!std::isnan(c.end)) {
        LeanSample e;
        e.x = 1900, e.y = 1400, e.lean = c.end, e.weight = 12, e.error = 0.0005;
        s.push_back(e);
      }
      const LeanModel m = fit_lean(s, W, H);
      EXPECT_NE(m.found, m.level);
      found += m.found;
      if (!m.found || c.level) continue;
      for (double x : {150.0, 1830.0})
        for (double y : {200.0, 2510.0})
          EXPECT_NEAR(m.at(x, y), c.lean, 1.5 * c.sd) << "seed " << seed << " at " << x << ", " << y;
    }
    if (c.level) EXPECT_LE(found, 3);
    else EXPECT_EQ(found, PAGES);
  }
}

TEST(LeanModel, HeldPastTheMeasuredRows) {
  const LeanModel m = fit_lean(samples_of(truths[2]), W, H);  // across and down, rows 200..2540
  ASSERT_TRUE(m.found);
  for (double x : {0.0, 1000.0, 1999.0}) {
    EXPECT_DOUBLE_EQ(m.at(x, 0.0), m.at(x, 200.0));
    EXPECT_DOUBLE_EQ(m.at(x, H - 1.0), m.at(x, 2540.0));
    EXPECT_NE(m.at(x, 200.0), m.at(x, 2540.0));
  }
}
