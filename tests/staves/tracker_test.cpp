// Tests of stave tracking on hand-drawn planes: following to the edges,
// stops in blank paper, interrupted lines, the lost count, the offset search,
// merges in both passes and reads near the page's top and bottom.
#include <vector>

#include "draw.hpp"

namespace {

using namespace testdraw;

// Stale values in the end cells of the stave's row must not survive tracking.
TEST(Tracking, FullWidthStaveAndItsEnds) {
  const int W = 400, H = 300;
  fresh_run();
  clear(W, H);
  even_stave(150, 10, 0, W - 1);
  pg.measured_centre[0][0] = 123.0;
  pg.measured_centre[0][W - 1] = 77.0;
  detect();
  ASSERT_EQ(pg.stave_count, 1);
  EXPECT_TRUE(std::isnan(pg.measured_centre[0][0]));
  EXPECT_TRUE(std::isnan(pg.measured_centre[0][W - 1]));
  for (int x = 1; x <= W - 2; ++x) ASSERT_EQ(pg.measured_centre[0][x], 150.0) << x;
}

struct Extent {
  const char* what;
  int x0, x1;  // drawn columns
  int staves;
  int xl, xr;
};

// Ends in blank paper, the length test (W / 10 full columns) and the middle column.
TEST(Tracking, EndsLengthAndMiddle) {
  const int W = 400, H = 300;
  const Extent cases[] = {
      {"ends in blank paper", 0, 300, 1, 1, 300},
      {"40 columns: 39 full", 170, 209, 0, 0, 0},
      {"41 columns: 40 full", 170, 210, 1, 170, 210},
      {"left of the middle", 60, 199, 0, 0, 0},
      {"right end on the middle", 60, 200, 1, 60, 200},
      {"left end on the middle", 200, W - 1, 1, 200, W - 2},
  };
  for (const auto& c : cases) {
    fresh_run();
    clear(W, H);
    even_stave(150, 10, c.x0, c.x1);
    detect();
    ASSERT_EQ(pg.stave_count, c.staves) << c.what;
    if (pg.stave_count == 1) {
      EXPECT_EQ(pg.xl[0], c.xl) << c.what;
      EXPECT_EQ(pg.xr[0], c.xr) << c.what;
      for (int x = 0; x < W; ++x) {
        const bool inside = x >= c.xl && x <= c.xr;
        ASSERT_EQ(std::isnan(pg.smooth_centre[0][x]), !inside) << c.what << " at " << x;
        if (inside) {
          ASSERT_NEAR(pg.smooth_centre[0][x], 150.0, 1e-6) << c.what << " at " << x;
        }
      }
    }
  }
}

// Lines broken by paper for ten columns while ink stays within reach.
TEST(Tracking, InterruptedLines) {
  const int W = 400, H = 300;
  for (int broken : {2, 3}) {
    fresh_run();
    clear(W, H);
    even_stave(150, 10, 0, W - 1);
    for (int k = 0; k < broken; ++k) hline(170 - 10 * k, 100, 109, 0.0f);
    detect();
    ASSERT_EQ(pg.stave_count, 1) << broken;
    EXPECT_EQ(pg.xl[0], 1);
    for (int x = 100; x <= 109; ++x) {
      if (broken == 2) {
        EXPECT_EQ(pg.measured_centre[0][x], 150.0) << x;  // three lines accepted: centre kept
      } else {
        EXPECT_TRUE(std::isnan(pg.measured_centre[0][x])) << x;  // two lines: no centre
      }
    }
    EXPECT_EQ(pg.measured_centre[0][99], 150.0);
    EXPECT_EQ(pg.measured_centre[0][110], 150.0);
  }
}

// All five lines missing for a run of columns, with a thick mark above the
// stave keeping ink within reach: 49 such columns are crossed, the 50th stops.
TEST(Tracking, FiftyLostColumnsStopThePass) {
  const int W = 1000, H = 300;
  for (int gap : {49, 50}) {
    fresh_run();
    clear(W, H);
    even_stave(150, 8, 0, W - 1);
    for (int k = 0; k < 5; ++k) hline(166 - 8 * k, 900, 900 + gap - 1, 0.0f);
    for (int y = 120; y <= 127; ++y) hline(y, 900, 960);
    detect();
    ASSERT_EQ(pg.stave_count, 1) << gap;
    EXPECT_EQ(pg.xr[0], gap == 49 ? W - 2 : 899) << gap;
    if (gap == 50) {
      for (int x = 900; x < W; ++x) ASSERT_TRUE(std::isnan(pg.measured_centre[0][x])) << x;
    }
  }
}

// A step of three rows after the history is long: only the offset search can
// lock onto the lines again, since the measuring looks two rows either way.
TEST(Tracking, OffsetSearchFollowsStep) {
  const int W = 1000, H = 300;
  fresh_run();
  clear(W, H);
  even_stave(150, 10, 600, W - 1);
  even_stave(153, 10, 0, 599);
  detect();
  ASSERT_EQ(pg.stave_count, 1);
  EXPECT_EQ(pg.xl[0], 1);
  // Right after the step the shifted lines lie too far from the prediction to
  // be accepted, so a few centres are missing; the stave is not lost.
  int missing = 0;
  for (int x = 1; x < 600; ++x) {
    if (std::isnan(pg.measured_centre[0][x]) && x >= 551) {
      ++missing;
    } else {
      ASSERT_EQ(pg.measured_centre[0][x], 153.0) << x;
    }
  }
  EXPECT_LT(missing, 25);
  for (int x = 600; x < W - 1; ++x) ASSERT_EQ(pg.measured_centre[0][x], 150.0) << x;
}

// An accepted stave row 0 defined only on some columns, one row off the drawn
// stave so that copied centres can be told from measured ones.
void accepted_part(int from, int to, int W) {
  for (int x = 0; x < W; ++x) pg.measured_centre[0][x] = (x >= from && x <= to) ? 151.0 : NAN;
  pg.nfull[0] = 77;
  pg.stave_count = 1;
}

stave_seed seed_at(int x0, double centre, double d) {
  stave_seed s;
  s.x0 = x0;
  for (int k = 0; k < 5; ++k) {
    s.L[k] = centre + (2 - k) * d;
    s.r[k] = (k == 2) ? 0.0 : 1.0;
  }
  s.centre = centre;
  s.spacing = d;
  return s;
}

TEST(Tracking, MergeInRightPass) {
  const int W = 400, H = 300;
  fresh_run();
  clear(W, H);
  even_stave(150, 10, 0, W - 1);
  accepted_part(300, W - 2, W);
  pg.measured_centre[1][250] = 150.0;
  const Merges m = track_stave(pg, det, seed_at(250, 150.0, 10.0), 1, pg.z);
  EXPECT_EQ(m.with[0], 0);
  // Not marked while the candidate may still be rejected, and judged on its own
  // full columns only (251..300 and 249..1), not row 0's 77.
  EXPECT_TRUE(std::isnan(pg.measured_centre[0][0]));
  EXPECT_EQ(pg.nfull[1], 50 + 249);
  for (int x = 300; x <= W - 2; ++x) ASSERT_EQ(pg.measured_centre[1][x], 151.0) << x;
  EXPECT_TRUE(std::isnan(pg.measured_centre[1][W - 1]));
  for (int x = 1; x < 300; ++x) ASSERT_EQ(pg.measured_centre[1][x], 150.0) << x;
  EXPECT_TRUE(std::isnan(pg.measured_centre[1][0]));
  // Accepted: now row 0 is marked, and the finisher drops it; the survivor
  // moves to row 0.
  ASSERT_TRUE(finish_stave(pg, 1));
  apply_merges(pg, m);
  EXPECT_EQ(pg.measured_centre[0][0], -1.0);
  ASSERT_EQ(pg.stave_count, 2);
  testing::internal::CaptureStderr();
  finish_staves(pg);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "detect 1 (1-398) ");
  ASSERT_EQ(pg.stave_count, 1);
  EXPECT_EQ(pg.measured_centre[0][250], 150.0);
  EXPECT_EQ(pg.measured_centre[0][350], 151.0);
}

TEST(Tracking, MergeInLeftPassEndsTracking) {
  const int W = 400, H = 300;
  fresh_run();
  clear(W, H);
  even_stave(150, 10, 0, W - 1);
  accepted_part(1, 100, W);
  pg.measured_centre[0][0] = NAN;
  pg.measured_centre[1][250] = 150.0;
  const Merges m = track_stave(pg, det, seed_at(250, 150.0, 10.0), 1, pg.z);
  EXPECT_EQ(m.with[1], 0);  // met in the left pass
  EXPECT_TRUE(std::isnan(pg.measured_centre[0][0]));  // marked only once accepted
  EXPECT_EQ(pg.nfull[1], 148 + 150);      // its own: 251..398 and 249..100
  for (int x = 1; x <= 100; ++x) ASSERT_EQ(pg.measured_centre[1][x], 151.0) << x;
  EXPECT_TRUE(std::isnan(pg.measured_centre[1][0]));
  for (int x = 101; x <= W - 2; ++x) ASSERT_EQ(pg.measured_centre[1][x], 150.0) << x;
  ASSERT_TRUE(finish_stave(pg, 1));
  ASSERT_EQ(pg.stave_count, 2);
  EXPECT_EQ(pg.xl[1], 1);
  EXPECT_EQ(pg.xr[1], W - 2);
}

// A stave sloping off the bottom (or top) of the page: what lies beyond the
// last row must not change anything, and nothing reads above row 0.
TEST(Tracking, StaysInsideThePage) {
  const int W = 600, H = 200;
  auto draw = [&](float below, int sign) {
    clear(W, H, below);
    for (int x = 0; x < W; ++x) {
      const int c = 100 + sign * (x < 300 ? (300 - x) / 3 : 0);
      for (int k = -2; k <= 2; ++k) {
        const int y = c + 8 * k;
        if (y >= 0 && y < H) pg.z[y][x] = 255.0f;
      }
    }
  };
  for (int sign : {1, -1}) {
    std::vector<double> first;
    for (float below : {0.0f, 255.0f}) {
      fresh_run();
      draw(below, sign);
      detect();
      ASSERT_EQ(pg.stave_count, 1) << sign;
      std::vector<double> row(pg.measured_centre[0], pg.measured_centre[0] + W);
      if (first.empty()) {
        first = row;
      } else {
        for (int x = 0; x < W; ++x) {
          if (std::isnan(first[x])) {
            ASSERT_TRUE(std::isnan(row[x])) << x;
          } else {
            ASSERT_EQ(row[x], first[x]) << x;
          }
        }
      }
      // Where the whole stave is on the page, the centre is its drawn row.
      for (int x = 300; x < W - 1; ++x) ASSERT_EQ(pg.measured_centre[0][x], 100.0) << x;
      EXPECT_LT(pg.xl[0], 200) << sign;
    }
  }
}

}  // namespace

namespace {

// A stave centred on row 150 (spacing 10) whose lowest line, expected at row
// 170, is drawn 1 + f rows lower: full ink on row 171 and ink a on row 172,
// which the line measure reads as 171 + a / (2 (510 - a)).
void stave_with_low_line(double f, int W) {
  const int g[4] = {10, 10, 10, 10};
  stave(170, g, 0, W - 1);
  hline(170, 0, W - 1, 0.0f);
  hline(171, 0, W - 1);
  hline(172, 0, W - 1, static_cast<float>(1020.0 * f / (1.0 + 2.0 * f)));
}

}  // namespace

// A line joins the stave's new position only when it lies within 1.1 rows of
// the stave's correction (here 0, the median of the five deviations); else it
// moves with the stave. The first column each pass measures shows which: the
// centre is the mean of the five line rows.
TEST(Tracking, LineAcceptedWithinOnePointOneRows) {
  const int W = 400, H = 300;
  const struct {
    double f;       // the low line lies 1 + f rows below where it is expected
    bool accepted;
  } cases[] = {{0.0, true}, {0.05, true}, {0.09, true}, {0.11, false}, {0.15, false}, {0.4, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.f);
    fresh_run();
    clear(W, H);
    stave_with_low_line(c.f, W);
    pg.measured_centre[0][200] = 150.0;
    track_stave(pg, det, seed_at(200, 150.0, 10.0), 0, pg.z);
    const double centre = c.accepted ? 150.0 + (1.0 + c.f) / 5 : 150.0;
    EXPECT_NEAR(pg.measured_centre[0][201], centre, 1e-4);
    EXPECT_NEAR(pg.measured_centre[0][199], centre, 1e-4);
  }
}
