// The field cannot fold, whatever the stave curves: near-duplicate staves,
// staves that cross, staves that leave the page, curves that jump. Every case
// is checked against what the warp needs (its landing rows increase down each
// column in a bounded step, a row's displacement changes little from column
// to column) and then warped: no "NY is too small", "NX is too small" or
// "Crushed grid".
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/page.hpp"
#include "field/field.hpp"
#include "warp/warp.hpp"

using namespace stavefix;

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();

struct Curve {
  int a, b;                         // columns with a value
  std::function<double(int)> row;   // centre row at column x
  int full;                         // full columns (the stave's strength)
};

struct FoldCase {
  const char* name;
  int W, H;
  std::vector<Curve> staves;
};

// The page record with the curves as the stave list, ordered at the middle.
Page page_of(const FoldCase& c) {
  Page pg;
  EXPECT_TRUE(size_planes(pg, c.W, c.H));
  const int n = static_cast<int>(c.staves.size());
  grow_staves(pg, pg.W, n + 1);
  pg.stave_count = n;
  for (int s = 0; s < n; s++) {
    const Curve& k = c.staves[s];
    for (int x = 0; x < c.W; x++) pg.smooth_centre[s][x] = (x >= k.a && x <= k.b) ? k.row(x) : NaN;
    pg.nfull[s] = k.full;
    pg.ord[s] = s;
  }
  const int m = c.W / 2;
  std::stable_sort(pg.ord.begin(), pg.ord.begin() + n,
                   [&](int p, int q) { return pg.smooth_centre[p][m] < pg.smooth_centre[q][m]; });
  for (int y = 0; y < c.H; y++) {
    for (int x = 0; x < c.W; x++) {
      pg.z[y][x] = static_cast<float>((x * 7 + y * 13) % 256);
      pg.zx[y][x] = 0.0f;
    }
  }
  return pg;
}

const std::vector<FoldCase>& cases() {
  static const std::vector<FoldCase> all = {
      // Two trackings of one stave 0.08 rows apart, crossing at the middle.
      {"near_duplicates", 301, 300,
       {{0, 300, [](int x) { return 100.0 + 0.01 * (x - 150); }, 200},
        {0, 300, [](int x) { return 100.08 - 0.01 * (x - 150); }, 150},
        {0, 300, [](int) { return 200.0; }, 250}}},
      // Near-duplicates in swapped order where one of them is missing: the
      // completion weight of a stave outside its neighbours.
      {"swapped_duplicates_with_gap", 301, 300,
       {{0, 300, [](int x) { return 100.0 + 0.2 * (x - 150); }, 200},
        {0, 300, [](int x) { return 100.08 - 0.2 * (x - 150); }, 150},
        {140, 300, [](int) { return 160.0; }, 100},
        {0, 300, [](int) { return 240.0; }, 250}}},
      // Two staves that cross each other steeply.
      {"crossing", 201, 300,
       {{0, 200, [](int x) { return 100.0 + 0.5 * x; }, 200},
        {0, 200, [](int x) { return 200.0 - 0.5 * x; }, 150}}},
      // A stave that runs off the top of the page on the left and off the
      // bottom on the right, between two level ones.
      {"leaving_the_page", 301, 200,
       {{0, 300, [](int) { return 30.0; }, 200},
        {0, 300, [](int x) { return 100.0 + 1.5 * (x - 150); }, 120},
        {0, 300, [](int) { return 170.0; }, 200}}},
      // A curve that jumps by hundreds of rows (a bad fit or completion).
      {"jumping_curve", 201, 400,
       {{0, 200, [](int x) { return x < 60 ? 900.0 : 150.0; }, 200},
        {0, 200, [](int) { return 250.0; }, 100}}},
      // Staves ending at different columns, completed across the range.
      {"partial_staves", 301, 300,
       {{20, 290, [](int x) { return 60.0 + 0.05 * x; }, 200},
        {100, 200, [](int x) { return 62.0 - 0.3 * (x - 150); }, 30},
        {0, 160, [](int x) { return 150.0 + 0.001 * x * x; }, 120},
        {150, 300, [](int) { return 250.0; }, 80}}},
  };
  return all;
}

class Fold : public testing::TestWithParam<int> {};

TEST_P(Fold, LandingRowsIncreaseAndRowsBendGently) {
  const FoldCase& c = cases()[GetParam()];
  Page pg = page_of(c);
  int lo = 0, hi = -1;
  stave_range(pg, pg.W, &lo, &hi);
  ASSERT_EQ(fill_stave_gaps(pg, pg.W, lo, hi).status, 0);
  build_zy(pg, pg, pg.threads, lo, hi);
  for (int x = 0; x < c.W; x++) {
    for (int y = 0; y < c.H; y++) {
      ASSERT_TRUE(std::isfinite(pg.zy[y][x])) << x << "," << y;
      if (y > 0) {
        const double step = 1.0 + pg.zy[y][x] - pg.zy[y - 1][x];
        ASSERT_GE(step, 0.75 - 1e-4) << "column " << x << " row " << y;
        ASSERT_LE(step, 1.25 + 1e-4) << "column " << x << " row " << y;
      }
      if (x > 0) {
        ASSERT_LE(std::fabs(pg.zy[y][x] - pg.zy[y][x - 1]), 0.5 + 1e-4) << x << "," << y;
      }
    }
  }
  testing::internal::CaptureStderr();
  const bool ended = warp(pg.z, pg.zo, pg.zx, pg.zy, c.W, c.H).ended();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(ended) << err;
  EXPECT_EQ(err.find("too small"), std::string::npos) << err;
  EXPECT_EQ(err.find("Crushed grid"), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(Cases, Fold, testing::Range(0, static_cast<int>(cases().size())),
                         [](const testing::TestParamInfo<int>& i) {
                           return std::string(cases()[i.param].name);
                         });

// A stave completed between neighbours that have crossed (so it lies outside
// them) used to take their increments with weights in the hundreds, growing
// column by column; held to 0..1 its increment never exceeds theirs.
TEST(StaveGapWeights, StaveOutsideItsCrossedNeighboursMovesNoFasterThanThey) {
  Page pg;
  ASSERT_TRUE(size_planes(pg, 200, 400));
  pg.stave_count = 3;
  for (int x = 0; x < 200; x++) {
    pg.smooth_centre[0][x] = 100.0 + 0.3 * (x - 100);   // upper at the middle
    pg.smooth_centre[2][x] = 100.08 - 0.3 * (x - 100);  // lower at the middle, crosses it
    pg.smooth_centre[1][x] = x <= 100 ? 150.0 : NaN;    // between them in the order
  }
  pg.ord = {0, 1, 2};
  fill_stave_gaps(pg, pg.W, 0, 199);
  for (int x = 101; x < 200; x++) {
    ASSERT_TRUE(std::isfinite(pg.smooth_centre[1][x]));
    EXPECT_LE(std::fabs(pg.smooth_centre[1][x] - pg.smooth_centre[1][x - 1]), 0.3 + 1e-9) << x;
  }
}

}  // namespace
