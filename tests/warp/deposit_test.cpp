// The deposit of one sub-cell: area reports, the page range check with its
// zero-area allowance, the start of empty cells and the shares added.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/page.hpp"
#include "planes.hpp"
#include "warp/deposit.hpp"

namespace {

using namespace stavefix;
using namespace warptest;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

/// A sub-cell with the given slots (BR, BL, TL, TR) and targets, area A.
SubCell make(double A, const double s[4], const int target[4][2]) {
  SubCell c{};
  c.A = A;
  for (int k = 0; k < 4; ++k) {
    c.s[k] = s[k];
    c.trow[k] = c.row[k] = target[k][0];
    c.tcol[k] = c.col[k] = target[k][1];
  }
  c.x[BR] = 0.25, c.y[BR] = 0.25;
  c.x[BL] = -0.25, c.y[BL] = 0.25;
  c.x[TL] = -0.25, c.y[TL] = -0.25;
  c.x[TR] = 0.25, c.y[TR] = -0.25;
  return c;
}

/// Fills the top-left 4 x 4 cells of zo.
void fill_zo(float v) {
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) zo[r][k] = v;
}

const int kFour[4][2] = {{2, 2}, {2, 1}, {1, 1}, {1, 2}};  // BR, BL, TL, TR

TEST(Deposit, SharesInFourCellsWithoutReport) {
  fill_zo(kNaN);
  zo[2][2] = 5;
  const double s[4] = {0.1, 0.05, 0.05, 0.05};
  testing::internal::CaptureStderr();
  deposit(make(0.25, s, kFour), 0, 0, 40, zo, 4, 4);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_NEAR(zo[2][2], 5 + 10 * 0.4, 1e-5);  // quarter 10, share 0.1 / 0.25
  EXPECT_NEAR(zo[2][1], 2, 1e-6);            // empty cell starts from 0
  EXPECT_NEAR(zo[1][1], 2, 1e-6);
  EXPECT_NEAR(zo[1][2], 2, 1e-6);
  EXPECT_TRUE(std::isnan(zo[0][0]));
}

TEST(Deposit, TwoSlotsOnOneCellBothAdd) {
  fill_zo(kNaN);
  const int same[4][2] = {{1, 1}, {1, 1}, {1, 1}, {1, 2}};
  const double s[4] = {0.1, 0.1, 0.05, 0};
  deposit(make(0.25, s, same), 0, 0, 100, zo, 4, 4);
  EXPECT_NEAR(zo[1][1], 25, 1e-5);
  EXPECT_EQ(zo[1][2], 0);
}

TEST(Deposit, WrongSumAndNegativeSlotAreReportedThenDeposited) {
  struct Case {
    double s[4];
    const char* report;
  };
  const Case cases[] = {
      {{0.1, 0.1, 0.1, 0.1},
       "Something Wrong...: 3 2: (2,2)(1,2)(1,1)(2,1)(0.25,0.25)(-0.25,0.25)(-0.25,-0.25)"
       "(0.25,-0.25) 0.1 0.1 0.1 0.1 0.4 0.25\n"},
      {{0.3, -0.05, 0, 0},
       "Something Wrong...: 3 2: (2,2)(1,2)(1,1)(2,1)(0.25,0.25)(-0.25,0.25)(-0.25,-0.25)"
       "(0.25,-0.25) 0.3 -0.05 0 0 0.25 0.25\n"},
  };
  for (const Case& c : cases) {
    fill_zo(kNaN);
    testing::internal::CaptureStderr();
    deposit(make(0.25, c.s, kFour), 2, 3, 4, zo, 4, 4);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.report);
    EXPECT_NEAR(zo[2][2], c.s[0] / 0.25, 1e-6);  // quarter 1
  }
}

TEST(Deposit, InfiniteSlotIsReportedAndItsShareStillAdded) {
  fill_zo(kNaN);
  const double s[4] = {kInf, 0.1, 0.1, 0.05};
  testing::internal::CaptureStderr();
  deposit(make(0.25, s, kFour), 1, 0, 8, zo, 4, 4);
  const std::string err = testing::internal::GetCapturedStderr();
  // Infinity does not count as "slot negative", but the sum check sees S = inf.
  EXPECT_EQ(err,
            "Inf factor: 0 1: (2,2)(1,2)(1,1)(2,1)(0.25,0.25)(-0.25,0.25)(-0.25,-0.25)"
            "(0.25,-0.25) inf 0.1 0.1 0.05\n"
            "Something Wrong...: 0 1: (2,2)(1,2)(1,1)(2,1)(0.25,0.25)(-0.25,0.25)(-0.25,-0.25)"
            "(0.25,-0.25) inf 0.1 0.1 0.05 inf 0.25\n");
  EXPECT_TRUE(std::isinf(zo[2][2]));
  EXPECT_NEAR(zo[2][1], 0.8, 1e-6);
}

TEST(Deposit, TargetWithAreaOutsideThePageDropsTheWholeSubCell) {
  fill_zo(kNaN);
  const int edge[4][2] = {{4, 2}, {3, 1}, {3, 1}, {3, 2}};  // BR one row below a 4-row page
  const double s[4] = {0.05, 0.1, 0.05, 0.05};
  deposit(make(0.25, s, edge), 3, 1, 40, zo, 4, 4);
  EXPECT_TRUE(std::isnan(zo[3][1]));
  EXPECT_TRUE(std::isnan(zo[3][2]));
}

TEST(Deposit, ZeroAreaSlotBeyondTheEdgeIsLeftOut) {
  fill_zo(kNaN);
  const int edge[4][2] = {{4, 4}, {4, 3}, {3, 3}, {3, 4}};  // corner sub-cell at the page corner
  const double s[4] = {0, -0.0, 0.25, 0};
  deposit(make(0.25, s, edge), 3, 3, 40, zo, 4, 4);
  EXPECT_EQ(zo[3][3], 10);
}

TEST(Deposit, ZeroAreaSubCellKeepsWhatTheCellHad) {
  fill_zo(kNaN);
  zo[1][1] = 7;
  const int one[4][2] = {{1, 1}, {1, 1}, {1, 1}, {1, 1}};
  const double s[4] = {0, 0, 0, 0};
  testing::internal::CaptureStderr();
  deposit(make(0, s, one), 1, 1, 40, zo, 4, 4);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(zo[1][1], 7);
}

}  // namespace
