// Tests of the stave list: acceptance by full columns and extent, the
// smoothed curve's span, the stave limit, removal of merged rows, the report
// and the top-to-bottom order.
#include "core/fatal.hpp"
#include "draw.hpp"

namespace {

using namespace testdraw;

// Candidate row s measured on columns from..to at height c (slightly sloped).
void candidate(int s, int from, int to, double c, int full, int W) {
  for (int x = 0; x < W; ++x) pg.measured_centre[s][x] = (x >= from && x <= to) ? c + 0.001 * x : NAN;
  pg.nfull[s] = full;
}

void start_page(int W) {
  clear(W, 1);
  fresh_run();
  pg.xlmin = pg.xrmin = W;
  pg.xlmax = pg.xrmax = 0;
}

struct Accept {
  const char* what;
  int from, to, full;
  bool accepted;
};

TEST(StaveList, AcceptOrReject) {
  const int W = 3750;
  const Accept cases[] = {
      {"374 full columns", 12, 3700, 374, false},
      {"375 full columns", 12, 3700, 375, true},
      {"all left of the middle", 12, 1874, 2000, false},
      {"right end on the middle", 12, 1875, 1000, true},
      {"left end on the middle", 1875, 3700, 1000, true},
      {"all right of the middle", 1876, 3700, 1000, false},
      {"nothing measured", 1, 0, 3000, false},
  };
  for (const auto& c : cases) {
    start_page(W);
    candidate(0, c.from, c.to, 500.0, c.full, W);
    finish_stave(pg, 0);
    EXPECT_EQ(pg.stave_count, c.accepted ? 1 : 0) << c.what;
    if (!c.accepted) continue;
    EXPECT_EQ(pg.xl[0], c.from);
    EXPECT_EQ(pg.xr[0], c.to);
    EXPECT_EQ(pg.ord[0], 0);
    EXPECT_EQ(pg.xlmin, c.from);
    EXPECT_EQ(pg.xlmax, c.from);
    EXPECT_EQ(pg.xrmin, c.to);
    EXPECT_EQ(pg.xrmax, c.to);
    testing::internal::CaptureStderr();
    finish_staves(pg);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "detect 1 (" + std::to_string(c.from) + "-" + std::to_string(c.to) + ") ");
  }
}

// pg.smooth_centre is a number over xl..xr, also where pg.measured_centre has holes, and NaN elsewhere.
TEST(StaveList, SmoothCurveSpan) {
  const int W = 2000;
  start_page(W);
  candidate(0, 100, 1900, 300.0, 500, W);
  for (int x = 400; x < 500; ++x) pg.measured_centre[0][x] = NAN;
  pg.measured_centre[0][700] = 340.0;  // an outlier the robust fit leaves out
  finish_stave(pg, 0);
  ASSERT_EQ(pg.stave_count, 1);
  for (int x = 0; x < W; ++x) {
    if (x < 100 || x > 1900) {
      ASSERT_TRUE(std::isnan(pg.smooth_centre[0][x])) << x;
    } else {
      ASSERT_NEAR(pg.smooth_centre[0][x], 300.0 + 0.001 * x, 1e-6) << x;
    }
  }
}

// The stave rows grow as staves are accepted; the MAXSTV-th stave ends the page.
TEST(StaveList, StaveAtMaxstvEndsPage) {
  const int W = 1000, most = MAXSTV - 1;
  start_page(W);
  for (int s = 0; s < most; ++s) {
    ASSERT_GT(pg.stave_rows, s);  // room for the candidate
    candidate(s, 10, 990, 20.0 * (MAXSTV - s), 200, W);
    finish_stave(pg, s);
  }
  EXPECT_EQ(pg.stave_count, most);
  for (int s = 0; s < most; ++s) EXPECT_NEAR(pg.smooth_centre[s][W / 2], 20.0 * (MAXSTV - s) + 0.5, 1e-6) << s;
  ASSERT_GT(pg.stave_rows, most);
  candidate(most, 10, 990, 10.0, 200, W);
  testing::internal::CaptureStderr();
  int status = -1;
  std::string message;
  try {
    finish_stave(pg, most);
  } catch (const RunEnd& e) {
    status = e.status;
    message = e.message;
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), maxstv_message());
  EXPECT_EQ(status, 1);
  // The stage's end carries the text it printed, for the library's caller.
  EXPECT_EQ(message + "\n", maxstv_message());
}

// Staves accepted bottom first; the second one later marked as merged.
TEST(StaveList, RemovalReportAndOrder) {
  const int W = 1000;
  start_page(W);
  const double centre[4] = {900.0, 700.0, 500.0, 100.0};
  const int from[4] = {20, 5, 30, 40}, to[4] = {980, 960, 995, 970};
  for (int s = 0; s < 4; ++s) {
    candidate(s, from[s], to[s], centre[s], 500, W);
    finish_stave(pg, s);
  }
  ASSERT_EQ(pg.stave_count, 4);
  pg.measured_centre[1][0] = -1.0;
  testing::internal::CaptureStderr();
  finish_staves(pg);
  // The count is after the removal; the columns still include the removed ends.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "detect 3 (40-960) ");
  ASSERT_EQ(pg.stave_count, 3);
  const double kept[3] = {900.0, 500.0, 100.0};
  for (int s = 0; s < 3; ++s) EXPECT_NEAR(pg.smooth_centre[s][W / 2], kept[s] + 0.5, 1e-6) << s;
  EXPECT_EQ(pg.measured_centre[1][30], 500.0 + 0.03);
  EXPECT_EQ(pg.ord[0], 2);
  EXPECT_EQ(pg.ord[1], 1);
  EXPECT_EQ(pg.ord[2], 0);
}

}  // namespace
