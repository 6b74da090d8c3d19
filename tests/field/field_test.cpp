// The displacement field: the tilt shear's corners, the completion of stave
// curves over the stave range, and the zy plane built from them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/page.hpp"
#include "field/field.hpp"

using namespace stavefix;

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();

// A W x H page record with n staves in order 0..n-1 (ord may be reset).
Page sized(int W, int H, int n = 0) {
  Page pg;
  EXPECT_TRUE(size_planes(pg, W, H));
  grow_staves(pg, pg.W, n + 1);
  pg.stave_count = n;
  for (int s = 0; s < n; s++) pg.ord[s] = s;
  return pg;
}

// Stave s: centre row `row(x)` on columns a..b, NaN elsewhere.
template <class F>
void set_stave(Page& pg, int s, int a, int b, F row) {
  for (int x = 0; x < pg.W; x++) pg.smooth_centre[s][x] = (x >= a && x <= b) ? row(x) : NaN;
}

}  // namespace

TEST(TiltShear, CornerValues) {
  const int W = 1001, H = 50;
  Page pg = sized(W, H);
  const struct {
    double tl, tr;
    float top_left, top_mid, top_right, bottom_left, bottom_mid, bottom_right;
  } cases[] = {
      {0.1, 0.0, 100, 50, 0, 0, 0, 0},
      {0.0, 0.1, 0, 0, 0, 0, -50, -100},
      {-0.1, -0.1, 0, -50, -100, 100, 50, 0},
      {0.0, 0.0, 0, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tl);
    SCOPED_TRACE(c.tr);
    tilt_shear(pg, c.tl, c.tr);
    EXPECT_NEAR(pg.zx[0][0], c.top_left, 1e-4);
    EXPECT_NEAR(pg.zx[0][500], c.top_mid, 1e-4);
    EXPECT_NEAR(pg.zx[0][1000], c.top_right, 1e-4);
    EXPECT_NEAR(pg.zx[H - 1][0], c.bottom_left, 1e-4);
    EXPECT_NEAR(pg.zx[H - 1][500], c.bottom_mid, 1e-4);
    EXPECT_NEAR(pg.zx[H - 1][1000], c.bottom_right, 1e-4);
  }
  // With tiltL = 0.1 the whole right edge stays.
  tilt_shear(pg, 0.1, 0.0);
  for (int y = 0; y < H; y++) EXPECT_NEAR(pg.zx[y][1000], 0.0f, 1e-4);
}

TEST(TiltShear, OnePixelPagesGetNoShear) {
  Page tall = sized(1, 5);
  tall.zx[0][0] = tall.zx[1][0] = 9.0f;
  tilt_shear(tall, 0.1, 0.1);
  for (int y = 0; y < 5; y++) EXPECT_EQ(tall.zx[y][0], 0.0f);
  Page wide = sized(7, 1);
  wide.zx[0][0] = wide.zx[0][1] = 9.0f;
  tilt_shear(wide, 0.1, 0.1);
  for (int x = 0; x < 7; x++) EXPECT_EQ(wide.zx[0][x], 0.0f);
}

TEST(StaveGaps, StaveBetweenTwoOthersMovesWithTheirBlend) {
  const int W = 100;
  Page pg = sized(W, 400, 3);
  // Top stave rises by 1 per column right of 50, bottom one falls by 1;
  // the middle stave, halfway between them, ends at column 60.
  set_stave(pg, 0, 0, 99, [](int x) { return 100.0 - (x > 50 ? x - 50 : 0); });
  set_stave(pg, 1, 0, 60, [](int) { return 200.0; });
  set_stave(pg, 2, 0, 99, [](int x) { return 300.0 + (x > 50 ? x - 50 : 0); });
  fill_stave_gaps(pg, pg.W, 0, 99);
  // Increments +1 and -1 cancel: the middle stave stays at 200.
  for (int x = 61; x < W; x++) EXPECT_DOUBLE_EQ(pg.smooth_centre[1][x], 200.0);

  // Nearer the top stave it follows the top stave's increment more.
  set_stave(pg, 1, 0, 60, [](int) { return 150.0; });
  fill_stave_gaps(pg, pg.W, 0, 99);
  // At column 61 the references (column 60) are 90, 150, 310.
  const double t = (310.0 - 150.0) / (310.0 - 90.0);
  EXPECT_NEAR(pg.smooth_centre[1][61], 150.0 + t * -1.0 + (1 - t) * 1.0, 1e-12);
}

TEST(StaveGaps, EndsOfTheOrderFollowTheirNeighbour) {
  const int W = 80;
  Page pg = sized(W, 500, 3);
  // Order top to bottom: row 2, row 0, row 1.
  set_stave(pg, 2, 30, 79, [](int x) { return 50.0 + 0.5 * x; });   // top, missing left of 30
  set_stave(pg, 0, 0, 79, [](int x) { return 200.0 - 0.25 * x; });  // middle
  set_stave(pg, 1, 0, 50, [](int x) { return 400.0 + 0.1 * x; });   // bottom, missing right of 50
  pg.ord = {2, 0, 1};
  fill_stave_gaps(pg, pg.W, 0, 79);
  // Top stave left of 30 moves with the stave below it: slope -0.25.
  EXPECT_NEAR(pg.smooth_centre[2][0], 50.0 + 0.5 * 30 + 0.25 * 30, 1e-9);
  // Bottom stave right of 50 moves with the stave above it.
  EXPECT_NEAR(pg.smooth_centre[1][79], 400.0 + 0.1 * 50 - 0.25 * 29, 1e-9);
}

TEST(StaveGaps, ColumnWithoutAnyStaveEndsThePage) {
  const int W = 60;
  Page pg = sized(W, 200, 1);
  set_stave(pg, 0, 10, 50, [](int) { return 100.0; });
  testing::internal::CaptureStderr();
  EXPECT_EQ(fill_stave_gaps(pg, pg.W, 10, 55).status, 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Something Wrong ...(@51)\n");
}

TEST(StaveRange, TakesTheRemainingStaves) {
  const int W = 90;
  Page pg = sized(W, 100, 2);
  set_stave(pg, 0, 12, 70, [](int) { return 10.0; });
  set_stave(pg, 1, 20, 88, [](int) { return 40.0; });
  int lo, hi;
  stave_range(pg, pg.W, &lo, &hi);
  EXPECT_EQ(lo, 12);
  EXPECT_EQ(hi, 88);
  pg.stave_count = 0;
  stave_range(pg, pg.W, &lo, &hi);
  EXPECT_GT(lo, hi);
}

TEST(BuildZy, MovesEachStaveToItsMiddleHeightAndRampsBetween) {
  const int W = 41, H = 120, m = W / 2;
  Page pg = sized(W, H, 2);
  // Two staves: a skewed one (slope 0.25) and a level one.
  set_stave(pg, 0, 5, 35, [](int x) { return 30.0 + 0.25 * (x - 20); });
  set_stave(pg, 1, 5, 35, [](int) { return 90.5; });
  build_zy(pg, pg, pg.threads, 5, 35);
  for (int y = 0; y < H; y++) EXPECT_EQ(pg.zy[y][m], 0.0f) << y;
  for (int x = 5; x <= 35; x++) {
    SCOPED_TRACE(x);
    const double top = 30.0 + 0.25 * (x - 20);
    const int a = static_cast<int>(top);
    const double d = 30.0 - top;
    EXPECT_FLOAT_EQ(pg.zy[a][x], static_cast<float>(d));
    EXPECT_NEAR(pg.zy[90][x], 0.0f, 1e-5);  // level stave: no displacement (ramp end)
    for (int y = 0; y < a; y++) EXPECT_FLOAT_EQ(pg.zy[y][x], static_cast<float>(d));
    for (int y = 91; y < H; y++) EXPECT_EQ(pg.zy[y][x], pg.zy[90][x]);
    for (int y = a; y <= 90; y++)  // linear ramp between the anchors
      EXPECT_NEAR(pg.zy[y][x], d * (90 - y) / (90 - a), 1e-5);
  }
  // Sideways extension repeats the range's end columns.
  for (int y = 0; y < H; y += 7) {
    for (int x = 0; x < 5; x++) EXPECT_EQ(pg.zy[y][x], pg.zy[y][5]);
    for (int x = 36; x < W; x++) EXPECT_EQ(pg.zy[y][x], pg.zy[y][35]);
  }
}

// On a page whose staff spacing is known, the outermost staves keep the
// stretch between them and their neighbour over their own outer half: the
// field is antisymmetric about each outer stave's centre row over two and a
// half spaces (its five lines move as one comb, centred where the stave is
// moved), and held beyond. Held right at the centre, a stave whose
// neighbour moves by 12 rows more would see its two upper lines moved by
// 0.4 and 0.8 rows less than its lower ones.
TEST(BuildZy, OuterStavesKeepTheStretchOverTheirOuterHalf) {
  const int W = 41, H = 160;
  Page pg = sized(W, H, 2);
  pg.line_spacing = 4.0;  // reach: 10 rows
  set_stave(pg, 0, 5, 35, [](int x) { return 40.0 + 0.3 * (x - 20); });
  set_stave(pg, 1, 5, 35, [](int) { return 100.0; });
  build_zy(pg, pg, pg.threads, 5, 35);
  for (int x = 5; x <= 35; x += 5) {
    SCOPED_TRACE(x);
    const int a = static_cast<int>(40.0 + 0.3 * (x - 20));
    for (int c : {a, 100}) {
      for (int d = 1; d <= 10; d++)
        EXPECT_NEAR(pg.zy[c + d][x] + pg.zy[c - d][x], 2.0 * pg.zy[c][x], 1e-4) << c << " +- " << d;
    }
    for (int y = 110; y < H; y++) EXPECT_EQ(pg.zy[y][x], pg.zy[110][x]);
    for (int y = 0; y < a - 10; y++) EXPECT_EQ(pg.zy[y][x], pg.zy[a - 10][x]);
  }
}

TEST(BuildZy, PageWithoutStavesGetsZeroField) {
  const int W = 30, H = 20;
  Page pg = sized(W, H);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) pg.zy[y][x] = std::numeric_limits<float>::quiet_NaN();
  build_zy(pg, pg, pg.threads, W, 0);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) EXPECT_EQ(pg.zy[y][x], 0.0f);
}

// A curve that leaves the page used to be dropped there, so the displacement
// jumped where it left; now it anchors at the edge row with the displacement
// it has there.
TEST(BuildZy, CurveLeavingThePageIsClippedToItsEdgeRow) {
  const int W = 21, H = 50, m = W / 2;
  Page pg = sized(W, H, 2);
  // Stave 0 leaves the page at the top on the left, touches row 0 near the
  // middle; stave 1 leaves it at the bottom on the right.
  set_stave(pg, 0, 0, 20, [](int x) { return 0.5 + 0.25 * (x - 10); });
  set_stave(pg, 1, 0, 20, [](int x) { return 45.0 + 0.5 * (x - 10); });
  build_zy(pg, pg, pg.threads, 0, 20);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) ASSERT_FALSE(std::isnan(pg.zy[y][x])) << x << "," << y;
  // Column 0: stave 0 at -2 anchors on row 0 with its own 2.5; stave 1 at 40.
  EXPECT_FLOAT_EQ(pg.zy[0][0], 2.5f);
  // (stave 1's slope of 0.5 a column meets the 0.5 px limit near its anchor)
  EXPECT_NEAR(pg.zy[40][0], 5.0f, 0.1);
  EXPECT_NEAR(pg.zy[20][0], 2.5 + 2.5 * 20 / 40, 0.1);
  // Column 20: stave 1 at 50 = H anchors on row 49 with -5.
  EXPECT_FLOAT_EQ(pg.zy[49][20], -5.0f);
  EXPECT_FLOAT_EQ(pg.zy[3][20], -2.5f);
  EXPECT_NEAR(pg.zy[49][18], 45.0 - 49.0, 1e-4);
  EXPECT_FLOAT_EQ(pg.zy[2][18], static_cast<float>(0.5 - 2.5));
  EXPECT_FLOAT_EQ(pg.zy[0][m], 0.0f);
}

// The columns where the only stave lies above the page used to copy their
// neighbour's values (a jump of 13 rows); now the clipped curve anchors there
// and the row limit lets the displacement grow by at most 0.5 px a column.
TEST(BuildZy, StaveJumpingOffThePageGrowsTheFieldGradually) {
  const int W = 31, H = 40;
  Page pg = sized(W, H, 1);
  set_stave(pg, 0, 0, 30, [](int x) { return x < 5 ? -3.0 : 10.0; });
  build_zy(pg, pg, pg.threads, 0, 30);
  for (int y = 0; y < H; y++) {
    ASSERT_FALSE(std::isnan(pg.zy[y][0]));
    for (int x = 5; x < W; x++) ASSERT_EQ(pg.zy[y][x], 0.0f) << x << "," << y;
    for (int x = 0; x < 5; x++) ASSERT_FLOAT_EQ(pg.zy[y][x], 0.5f * (5 - x)) << x << "," << y;
  }
}
