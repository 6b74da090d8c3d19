// Tests of stave seeding on hand-drawn planes: line positions, the ink
// threshold, grouping by gaps, the conflict test and the stave limit.
#include "draw.hpp"
#include "staves/column_groups.hpp"

namespace {

using namespace testdraw;

constexpr int W = 400;

TEST(Seeding, CleanStaveFoundOnceFromItsLowestLine) {
  const int H = 300;
  fresh_run();
  clear(W, H);
  even_stave(160, 20, 0, W - 1);
  const std::string out = detect();
  ASSERT_EQ(pg.stave_count, 1);
  EXPECT_EQ(pg.measured_centre[0][7 * W / 8], 160.0);  // seed column: mean of the five lines
  // Columns 0 and W-1 are measured but hold no centre: the ends are 1 and W-2.
  EXPECT_EQ(out, "detect 1 (1-398) ");
  EXPECT_EQ(pg.xl[0], 1);
  EXPECT_EQ(pg.xr[0], W - 2);
  EXPECT_TRUE(std::isnan(pg.measured_centre[0][0]));
  EXPECT_TRUE(std::isnan(pg.measured_centre[0][W - 1]));
  EXPECT_TRUE(std::isnan(pg.smooth_centre[0][0]));
  for (int x = 1; x <= W - 2; ++x) {
    ASSERT_EQ(pg.measured_centre[0][x], 160.0) << x;
    ASSERT_NEAR(pg.smooth_centre[0][x], 160.0, 1e-9) << x;
  }
  EXPECT_EQ(pg.nfull[0], W - 3);
  EXPECT_EQ(pg.ord[0], 0);
}

// Line profiles: values from the row above the line down to the row below it.
struct Profile {
  const char* what;
  float above;
  float plateau[3];
  int rows;
  float below;
  double offset;  // line position minus the plateau's top row
};

TEST(Seeding, SubPixelLinePosition) {
  const Profile cases[] = {
      {"one row, clean", 0, {255}, 1, 0, 0.0},
      {"two rows, equal neighbours", 0, {200, 200}, 2, 0, 0.5},
      {"three rows, equal neighbours", 50, {200, 200, 200}, 3, 50, 1.0},
      // 0.5 + 3 * 100 / (400 - 100) / 4
      {"two rows, darker below", 0, {200, 200}, 2, 100, 0.75},
      // 2 * (0 - 100) / (510 - 100) / 4
      {"one row, darker above", 100, {255}, 1, 0, -200.0 / 410.0 / 4.0},
  };
  const int H = 300;
  for (const auto& c : cases) {
    fresh_run();
    clear(W, H);
    double sum = 0;
    for (int k = 0; k < 5; ++k) {
      const int top = 200 - 20 * k;
      hline(top - 1, 0, W - 1, c.above);
      for (int i = 0; i < c.rows; ++i) hline(top + i, 0, W - 1, c.plateau[i]);
      hline(top + c.rows, 0, W - 1, c.below);
      sum += top + c.offset;
    }
    detect();
    ASSERT_EQ(pg.stave_count, 1) << c.what;
    EXPECT_NEAR(pg.measured_centre[0][7 * W / 8], sum / 5, 1e-6) << c.what;
    EXPECT_NEAR(pg.smooth_centre[0][W / 2], sum / 5, 0.05) << c.what;
  }
}

// A mark of value v at a given place relative to the middle line.
struct Threshold {
  const char* what;
  int row_offset;  // 0: the line's own value is v
  float v;
  int staves;
};

TEST(Seeding, InkThresholdIs64) {
  const Threshold cases[] = {
      {"64 five rows above", -5, 64.0f, 0}, {"63 five rows above", -5, 63.0f, 1},
      {"64 five rows below", 5, 64.0f, 0},  {"63 five rows below", 5, 63.0f, 1},
      {"line of exactly 64", 0, 64.0f, 0},  {"line of 65", 0, 65.0f, 1},
  };
  const int H = 300;
  for (const auto& c : cases) {
    fresh_run();
    clear(W, H);
    even_stave(160, 20, 0, W - 1);
    hline(160 + c.row_offset, 0, W - 1, c.v);
    detect();
    EXPECT_EQ(pg.stave_count, c.staves) << c.what;
  }
}

struct Gaps {
  const char* what;
  int gaps[4];
  int groups;  // five-line groups in the first seeding column, at the page's own scale
  int staves;
};

// The grouping takes gaps of at most 50 rows that change by at most 2; wider
// staves are found all the same, on a plane brought to a standard scale.
TEST(Seeding, GroupingByGaps) {
  const Gaps cases[] = {
      {"even 20", {20, 20, 20, 20}, 1, 1},
      {"slowly widening 20..23", {20, 21, 22, 23}, 1, 1},
      {"jump from 20 to 23", {20, 23, 23, 23}, 0, 0},
      {"gaps of 50", {50, 50, 50, 50}, 1, 1},
      {"gaps of 51", {51, 51, 51, 51}, 0, 1},
  };
  const int H = 400;
  for (const auto& c : cases) {
    fresh_run();
    clear(W, H);
    stave(350, c.gaps, 0, W - 1);
    std::vector<double> lines;
    EXPECT_EQ(column_groups(pg.z, 7 * W / 8, H, lines), c.groups) << c.what;
    detect();
    EXPECT_EQ(pg.stave_count, c.staves) << c.what;
    if (pg.stave_count == 1) {
      double sum = 350, y = 350;
      for (int g : c.gaps) sum += (y -= g);
      if (det.detect_scale == 1.0) {
        EXPECT_EQ(pg.measured_centre[0][7 * W / 8], sum / 5) << c.what;
        EXPECT_NEAR(pg.smooth_centre[0][W / 2], sum / 5, 1e-6) << c.what;
      } else {
        // Lines one row thick on a plane of 0.4 rows a row: within a fifth of a row.
        EXPECT_NEAR(pg.smooth_centre[0][W / 2], sum / 5, 0.2) << c.what;
      }
    }
  }
}

// A stray line 30 rows below a stave: after the irregular gap the two newest
// lines start the group, so the stave is still found with its own five lines.
TEST(Seeding, IrregularGapRestartsWithNewestLines) {
  const int H = 300;
  fresh_run();
  clear(W, H);
  even_stave(160, 20, 0, W - 1);
  hline(230, 0, W - 1);
  detect();
  ASSERT_EQ(pg.stave_count, 1);
  EXPECT_EQ(pg.measured_centre[0][7 * W / 8], 160.0);
}

// A group completed in a later column is dropped when its middle line lies
// within five of its gaps (at most 100 rows) of an accepted stave's curve.
TEST(Seeding, ConflictWithAcceptedStaves) {
  struct {
    const char* what;
    int upper_centre, upper_right;
    int staves;
  } cases[] = {
      // Found together in the first scanned column: no conflict test there.
      {"both full width, 48 apart", 152, W - 1, 2},
      // Completed only further left, within five gaps of the accepted stave.
      {"upper starts left, 48 apart", 152, 330, 1},
      // A close pair: 80 rows apart is eight gaps, a different stave.
      {"upper starts left, 80 apart", 120, 330, 2},
      {"upper starts left, 150 apart", 50, 330, 2},
  };
  const int H = 300;
  for (const auto& c : cases) {
    fresh_run();
    clear(W, H);
    even_stave(200, 10, 0, W - 1);
    even_stave(c.upper_centre, 10, 0, c.upper_right);
    const std::string out = detect();
    ASSERT_EQ(pg.stave_count, c.staves) << c.what;
    if (pg.stave_count == 2) {
      // Accepted bottom first, ordered top first.
      EXPECT_NEAR(pg.smooth_centre[0][W / 2], 200.0, 1e-6);
      EXPECT_NEAR(pg.smooth_centre[1][W / 2], c.upper_centre, 1e-6);
      EXPECT_EQ(pg.ord[0], 1);
      EXPECT_EQ(pg.ord[1], 0);
      EXPECT_EQ(pg.xr[1], std::min(c.upper_right, W - 2)) << c.what;
      EXPECT_EQ(out, "detect 2 (1-" + std::to_string(pg.xr[1]) + ") ") << c.what;
    }
  }
}

TEST(Seeding, BlankPageReportsNoStave) {
  fresh_run();
  clear(3750, 40);
  EXPECT_EQ(detect(), "detect 0 (0-3750) ");
  EXPECT_EQ(pg.stave_count, 0);
}

// MAXSTV - 1 staves fit (the stave rows grow as they are accepted); accepting
// one more ends the page.
TEST(Seeding, StaveLimit) {
  const int most = MAXSTV - 1;
  const int H = 40 + 50 * MAXSTV;
  for (int count : {most, most + 1}) {
    fresh_run();
    clear(W, H);
    for (int i = 0; i < count; ++i) even_stave(40 + 50 * i, 8, 0, W - 1);
    if (count == most) {
      detect();
      ASSERT_EQ(pg.stave_count, most);
      for (int i = 0; i < most; ++i) {
        EXPECT_EQ(pg.ord[i], most - 1 - i);  // accepted bottom first
        EXPECT_NEAR(pg.smooth_centre[pg.ord[i]][W / 2], 40 + 50 * i, 1e-6);
      }
    } else {
      testing::internal::CaptureStderr();
      const int status = detect_staves(pg, det, pg.z).status;
      EXPECT_EQ(testing::internal::GetCapturedStderr(), maxstv_message());
      EXPECT_EQ(status, 1);
    }
  }
}

// A page of texture: short five-line pieces everywhere, each too short to be
// a stave. Every piece the scan meets is tracked and rejected until
// REJECTED_MAX of them have been; then seeding ends, so such a page costs at
// most that many tracks (it would track several hundred).
TEST(Seeding, TextureEndsSeedingAfterRejectedMax) {
  const int TW = 1600, TH = 2000;
  fresh_run();
  clear(TW, TH);
  int pieces = 0;
  for (int x0 = TW / 8; x0 < 7 * TW / 8; x0 += 100) {
    for (int c = 40; c + 20 < TH; c += 50) {
      even_stave(c, 8, x0, x0 + 60);
      ++pieces;
    }
  }
  ASSERT_GT(pieces, 3 * REJECTED_MAX);
  // A column through the pieces shows 39 five-line groups of one-row lines
  // 8 rows apart, and the report says that none of them became a stave.
  EXPECT_EQ(detect(), "detect 0 (0-1600) few staves (39 seen; line 1.0 px, spacing 8.0 px) ");
  EXPECT_EQ(pg.stave_count, 0);
  EXPECT_EQ(det.nrejected, REJECTED_MAX);
}

}  // namespace
