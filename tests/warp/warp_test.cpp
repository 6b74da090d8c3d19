// The whole warp on small pages: pass-through, shifted pages against an area
// oracle, conservation of grey, reports, skipped pixels and fatal ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "core/page.hpp"
#include "planes.hpp"
#include "warp/warp.hpp"

namespace {

using namespace stavefix;
using namespace warptest;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

/// The test page: z = 10 * (row + 1) + column, displacement (dx, dy) everywhere.
void ramp_page(int W, int H, float dx, float dy) {
  for (int r = 0; r < H; ++r)
    for (int k = 0; k < W; ++k) {
      z[r][k] = 10.0f * (r + 1) + k;
      zx[r][k] = dx;
      zy[r][k] = dy;
    }
}

/// Expected output for a constant shift, by overlap of rectangles: each pixel's
/// quarters are squares of side 0.5 moved by (dx, dy); a quarter with any area
/// beyond the page is dropped whole, the rest is shared by overlap area.
double shifted_oracle(int W, int H, double dx, double dy, int row, int col) {
  auto overlap = [](double a0, double a1, double b0, double b1) {
    return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
  };
  double v = 0;
  bool any = false;
  for (int i = 0; i < H; ++i)
    for (int j = 0; j < W; ++j)
      for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b) {
          const double x0 = j + dx + 0.5 * b, y0 = i + dy + 0.5 * a;
          const double inside = overlap(x0, x0 + 0.5, 0, W) * overlap(y0, y0 + 0.5, 0, H);
          if (inside < 0.25 - 1e-9) continue;
          const double mine = overlap(x0, x0 + 0.5, col, col + 1) * overlap(y0, y0 + 0.5, row, row + 1);
          if (mine > 0) any = true;
          v += z[i][j] / 4.0 * mine / 0.25;
        }
  return any ? v : std::nan("");
}

TEST(Warp, ZeroDisplacementPassesEveryPixelThroughWhole) {
  const int W = 5, H = 4;
  ramp_page(W, H, 0, 0);
  zo[0][W] = 77;  // beyond the page: untouched
  zo[H][0] = 78;
  testing::internal::CaptureStderr();
  warp(z, zo, zx, zy, W, H);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  for (int r = 0; r < H; ++r)
    for (int k = 0; k < W; ++k) EXPECT_NEAR(zo[r][k], 10 * (r + 1) + k, 1e-5) << r << "," << k;
  EXPECT_EQ(zo[0][W], 77);
  EXPECT_EQ(zo[H][0], 78);
}

TEST(Warp, ShiftDownByThreeTenthsMatchesHandValuesAndTheOracle) {
  const int W = 5, H = 4;
  ramp_page(W, H, 0, 0.3f);
  warp(z, zo, zx, zy, W, H);
  // First row: 0.7 of row 0, nothing from above.
  const double first[W] = {7, 7.7, 8.4, 9.1, 9.8};
  for (int k = 0; k < W; ++k) EXPECT_NEAR(zo[0][k], first[k], 1e-4);
  // Last row: 0.3 of the row above plus the upper half of its own row (the
  // lower quarters of the last source row reach below the page and drop).
  EXPECT_NEAR(zo[3][0], 0.3 * 30 + 0.5 * 40, 1e-4);
  EXPECT_NEAR(zo[3][4], 0.3 * 34 + 0.5 * 44, 1e-4);
  // Middle rows: 0.3 of the row above and 0.7 of their own.
  EXPECT_NEAR(zo[2][3], 0.3 * 23 + 0.7 * 33, 1e-4);
  for (int r = 0; r < H; ++r)
    for (int k = 0; k < W; ++k)
      EXPECT_NEAR(zo[r][k], shifted_oracle(W, H, 0, 0.3f, r, k), 1e-4) << r << "," << k;
}

TEST(Warp, OtherConstantShiftsMatchTheOracle) {
  const float shifts[][2] = {{0.3f, 0}, {0.25f, -0.4f}, {-0.45f, 0.15f}};
  const int W = 6, H = 5;
  for (const auto& d : shifts) {
    ramp_page(W, H, d[0], d[1]);
    warp(z, zo, zx, zy, W, H);
    for (int r = 0; r < H; ++r)
      for (int k = 0; k < W; ++k) {
        const double want = shifted_oracle(W, H, d[0], d[1], r, k);
        if (std::isnan(want)) EXPECT_TRUE(std::isnan(zo[r][k])) << r << "," << k;
        else EXPECT_NEAR(zo[r][k], want, 1e-4) << d[0] << " " << d[1] << " at " << r << "," << k;
      }
  }
}

TEST(Warp, OneRowPageKeepsItsValues) {
  ramp_page(4, 1, 0, 0);
  warp(z, zo, zx, zy, 4, 1);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(zo[0][k], 10 + k, 1e-5);
}

TEST(Warp, SmoothFieldInsideThePageConservesGrey) {
  const int W = 64, H = 48;
  const double pi = 3.14159265358979323846;
  for (unsigned seed = 1; seed <= 3; ++seed) {
    std::mt19937 g(seed);
    std::uniform_real_distribution<double> U(0, 1);
    double phase[4], freq[4];
    for (int n = 0; n < 4; ++n) phase[n] = 2 * pi * U(g), freq[n] = 0.5 + 1.5 * U(g);
    double sum_z = 0;
    for (int r = 0; r < H; ++r)
      for (int k = 0; k < W; ++k) {
        // Zero on the page border, so nothing is pushed beyond it.
        const double w = std::sin(pi * k / (W - 1)) * std::sin(pi * r / (H - 1));
        const double u = 2 * pi * k / W, v = 2 * pi * r / H;
        z[r][k] = static_cast<float>(255 * U(g));
        zx[r][k] = static_cast<float>(w * 1.0 * std::sin(freq[0] * u + freq[1] * v + phase[0]));
        zy[r][k] = static_cast<float>(w * 2.5 * std::sin(freq[2] * u - freq[3] * v + phase[1]));
        sum_z += z[r][k];
      }
    testing::internal::CaptureStderr();
    warp(z, zo, zx, zy, W, H);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    double sum_zo = 0;
    int empty = 0;
    for (int r = 0; r < H; ++r)
      for (int k = 0; k < W; ++k) {
        if (std::isnan(zo[r][k])) ++empty;
        else sum_zo += zo[r][k];
      }
    EXPECT_EQ(empty, 0);
    EXPECT_NEAR(sum_zo, sum_z, 1e-6 * sum_z) << "seed " << seed;
  }
}

TEST(Warp, FoldedGridIsReportedAndTheSubCellStillProcessed) {
  const int W = 5, H = 5;
  ramp_page(W, H, 0, 0);
  for (int r = 0; r < H; ++r)
    for (int k = 0; k < W; ++k) z[r][k] = kNaN;  // only pixel (2, 2) is walked
  z[2][2] = 100;
  zx[2][3] = -0.5f;                // right neighbour lands at column 2.5
  zy[3][2] = -0.5f;                // lower neighbour at row 2.5
  zx[3][3] = zy[3][3] = -1.2f;     // lower-right neighbour overtakes the pixel
  testing::internal::CaptureStderr();
  warp(z, zo, zx, zy, W, H);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("Crushed grid: 1 2 3 1 2 3\n(2,2)(2.25,2)(2,2.25)(1.9,1.9)\n", 0), 0u) << err;
  EXPECT_FALSE(std::isnan(zo[2][2]));
}

TEST(Warp, NaNNeighbourSkipsEveryPixelAroundIt) {
  const int W = 6, H = 5;
  ramp_page(W, H, 0, 0);
  zy[2][3] = kNaN;
  warp(z, zo, zx, zy, W, H);
  EXPECT_TRUE(std::isnan(zo[2][3]));
  for (int r = 0; r < H; ++r)
    for (int k = 0; k < W; ++k) {
      const bool near = std::abs(r - 2) <= 1 && std::abs(k - 3) <= 1;
      // Nothing of value arrives there: NaN, or 0 where a neighbour's piece of
      // zero area (its edge lying on the cell boundary) started the cell.
      if (near) EXPECT_TRUE(std::isnan(zo[r][k]) || zo[r][k] == 0) << r << "," << k;
      else EXPECT_NEAR(zo[r][k], z[r][k], 1e-5) << r << "," << k;
    }
}

TEST(Warp, ZeroAreaSubCellsLeaveTheCellsShareIntact) {
  const int W = 5, H = 5;
  ramp_page(W, H, 0, 0);
  for (int r = 0; r < H; ++r)
    for (int k = 0; k < W; ++k) z[r][k] = kNaN;
  z[2][2] = 80;
  for (int k = 0; k < W; ++k) zy[3][k] = -1;  // row below lands on the pixel's row
  testing::internal::CaptureStderr();
  warp(z, zo, zx, zy, W, H);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_NEAR(zo[2][2], 40, 1e-5);  // the upper half; the flat lower half gives nothing
}

TEST(Warp, AbsurdDisplacementDropsTheSubCellsItReachesSilently) {
  // Zero displacement except at pixel (3, 3): its own sub-cells and those of
  // its neighbours that have a corner toward it land absurdly far away or at
  // infinity. They deposit nothing and nothing is reported; with zero
  // displacement each sub-cell is one quarter of its own pixel's cell.
  struct Case {
    float dx, dy;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {{inf, 0}, {-inf, 0}, {0, inf}, {1e30f, 0}, {0, -3e9f}};
  const int W = 7, H = 7;
  for (const Case& c : cases) {
    ramp_page(W, H, 0, 0);
    zx[3][3] = c.dx;
    zy[3][3] = c.dy;
    testing::internal::CaptureStderr();
    EXPECT_EQ(warp(z, zo, zx, zy, W, H).status, 0) << c.dx << " " << c.dy;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.dx << " " << c.dy;
    EXPECT_TRUE(std::isnan(zo[3][3]));
    for (int r = 0; r < H - 1; ++r)
      for (int k = 0; k < W - 1; ++k) {
        if (r == 3 && k == 3) continue;
        const int dr = std::abs(r - 3), dk = std::abs(k - 3);
        const double kept = dr > 1 || dk > 1 ? 1 : dr + dk == 1 ? 0.5 : 0.75;
        EXPECT_NEAR(zo[r][k], kept * z[r][k], 1e-4)
            << c.dx << " " << c.dy << " at " << r << "," << k;
      }
  }
}

TEST(Warp, TooTallSubCellEndsTheRunWithStatusOne) {
  const int W = 5, H = 5;
  ramp_page(W, H, 0, 0);
  zy[3][2] = 3;
  testing::internal::CaptureStderr();
  const int status = warp(z, zo, zx, zy, W, H).status;
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(err.rfind("NY is too small: ", 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 10);
}

/// A fatal report met in the last band (on a helper thread when there are
/// several) comes back to the caller as the warp's end: its status, and as
/// its message the report's text, the same text that was printed.
TEST(Warp, FatalEndOnAHelperThreadCarriesItsReport) {
  const int W = 5, H = 64;
  for (int threads : {1, 2, 4}) {
    ramp_page(W, H, 0, 0);
    zy[58][2] = 3;
    testing::internal::CaptureStderr();
    const RunEnd end = warp(z, zo, zx, zy, W, H, WarpOptions{threads, false});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(end.status, 1) << threads;
    EXPECT_EQ(end.message.rfind("NY is too small: ", 0), 0u) << threads << ": " << end.message;
    EXPECT_EQ(end.message + "\n", err) << threads;
  }
}

}  // namespace
