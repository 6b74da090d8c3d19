// Coverage of single sub-cells: worked examples, corner cells and grid point,
// and the fatal span and configuration reports with their exit status.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/fatal.hpp"
#include "core/page.hpp"
#include "planes.hpp"
#include "cover.hpp"

namespace {

using namespace stavefix;
using namespace warptest;

struct Corners {
  double tl[2], tr[2], br[2], bl[2];
};

/// Runs coverage on corners given TL, TR, BR, BL in the cell frame.
SubCell run(const Corners& q, int i = 7, int j = 9, const WarpPage* page = nullptr) {
  const WarpPage whole{z, zx, zy, kSide, kSide};
  double x[4], y[4];
  x[TL] = q.tl[0], y[TL] = q.tl[1];
  x[TR] = q.tr[0], y[TR] = q.tr[1];
  x[BR] = q.br[0], y[BR] = q.br[1];
  x[BL] = q.bl[0], y[BL] = q.bl[1];
  SubCell c;
  cover(x, y, i, j, page ? *page : whole, c);
  return c;
}

/// Runs coverage expecting the run to end; returns the status and the report.
int run_fatal(const Corners& q, std::string& report, int i = 7, int j = 9,
              const WarpPage* page = nullptr) {
  testing::internal::CaptureStderr();
  int status = -1;
  try {
    run(q, i, j, page);
  } catch (const RunEnd& e) {
    status = e.status;
  }
  report = testing::internal::GetCapturedStderr();
  return status;
}

TEST(Coverage, HalvesAcrossAColumnBoundary) {
  const SubCell c = run({{2.75, 5.1}, {3.25, 5.1}, {3.25, 5.6}, {2.75, 5.6}});
  EXPECT_EQ(c.gx, 3);
  EXPECT_EQ(c.gy, 5);
  EXPECT_NEAR(c.A, 0.25, 1e-15);
  EXPECT_EQ(c.rule, 14);
  EXPECT_NEAR(c.s[TL], 0.125, 1e-15);
  EXPECT_NEAR(c.s[BR], 0.125, 1e-15);
  EXPECT_EQ(c.s[TR], 0);
  EXPECT_EQ(c.s[BL], 0);
  EXPECT_EQ((std::pair{c.trow[TL], c.tcol[TL]}), (std::pair{5, 2}));
  EXPECT_EQ((std::pair{c.trow[BR], c.tcol[BR]}), (std::pair{5, 3}));
  EXPECT_EQ((std::pair{c.trow[TR], c.tcol[TR]}), (std::pair{5, 3}));
  EXPECT_EQ((std::pair{c.trow[BL], c.tcol[BL]}), (std::pair{5, 2}));
}

TEST(Coverage, FourCellsEachGetTheirCornersPiece) {
  const SubCell c = run({{9.7, 19.7}, {10.3, 19.7}, {10.3, 20.3}, {9.7, 20.3}});
  EXPECT_EQ(c.rule, 52);
  EXPECT_NEAR(c.A, 0.36, 1e-12);
  const int want[4][2] = {{20, 10}, {20, 9}, {19, 9}, {19, 10}};  // BR, BL, TL, TR
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(c.s[k], 0.09, 1e-12);
    EXPECT_EQ(c.trow[k], want[k][0]);
    EXPECT_EQ(c.tcol[k], want[k][1]);
  }
}

TEST(Coverage, QuarterTurnedShapeIsAnUndefinedConfiguration) {
  std::string report;
  const int status =
      run_fatal({{10.3, 19.7}, {10.3, 20.3}, {9.7, 20.3}, {9.7, 19.7}}, report, 0, 0);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(report,
            "Undefined configuration: 0 0: (9,20)(9,19)(10,19)(10,20)"
            "(-0.3,0.3)(-0.3,-0.3)(0.3,-0.3)(0.3,0.3)\n");
}

TEST(Coverage, CornerCellsAndGridPointLeftOfTheFirstColumn) {
  // Corners between x = -0.8 and -0.3: column -1; the sum -2.2 takes the
  // branch that subtracts 0.5, giving gx = -1 (the other would give 0).
  const SubCell c = run({{-0.8, 3.2}, {-0.3, 3.2}, {-0.3, 3.7}, {-0.8, 3.7}});
  for (int k = 0; k < 4; ++k) EXPECT_EQ(c.col[k], -1);
  EXPECT_EQ(c.gx, -1);
  EXPECT_EQ(c.rule, 1);
  EXPECT_NEAR(c.s[BR], 0.25, 1e-15);
}

TEST(Coverage, CornerOnABoundaryBelongsToTheCellOnItsRight) {
  const SubCell a = run({{3.0, 1.2}, {3.4, 1.2}, {3.4, 1.6}, {3.0, 1.6}});
  EXPECT_EQ(a.col[TL], 3);
  EXPECT_EQ(a.col[BL], 3);
  EXPECT_EQ(a.rule, 1);
  // At -1.0 the truncation rule gives one less than the floor.
  const SubCell b = run({{-1.0, 1.2}, {-0.6, 1.2}, {-0.6, 1.6}, {-1.0, 1.6}});
  EXPECT_EQ(b.col[TL], -2);
  EXPECT_EQ(b.col[BL], -2);
  EXPECT_EQ(b.col[TR], -1);
}

TEST(Coverage, CornerOffAnyCellIndexLeavesTheSubCellOffThePageSilently) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double far[] = {inf, -inf, nan, 0x1p30, -0x1p30, 1e300};
  for (const double v : far) {
    for (int axis = 0; axis < 2; ++axis) {
      double x[4] = {3.4, 3.1, 3.1, 3.4}, y[4] = {5.6, 5.6, 5.2, 5.2};  // BR, BL, TL, TR
      (axis == 0 ? x : y)[TR] = v;
      SubCell c;
      testing::internal::CaptureStderr();
      EXPECT_FALSE(cover(x, y, 7, 9, WarpPage{z, zx, zy, kSide, kSide}, c)) << v;
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << v;
    }
  }
  // Just inside the limit the corner still gets its cell (and here the span
  // limit ends the run, as for any sub-cell that wide).
  double x[4] = {3.4, 3.1, 3.1, 0x1p30 - 1}, y[4] = {5.6, 5.6, 5.2, 5.2};
  SubCell c;
  testing::internal::CaptureStderr();
  EXPECT_THROW(cover(x, y, 7, 9, WarpPage{z, zx, zy, kSide, kSide}, c), RunEnd);
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_EQ(report.rfind("NX is too small: (3,5)(3,5)(3,5)(1073741823,5)", 0), 0u) << report;
}

TEST(Coverage, TallSubCellReportsNYWithTheNeighbourhoodAndEndsWithStatusOne) {
  // Source pixel (row 0, column 0) of a 3 x 3 page: the lines above and to the
  // left of it fall outside the page.
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) {
      z[r][k] = 10.0f * r + k;
      zx[r][k] = 0.5f * k;
      zy[r][k] = 0.25f * r;
    }
  const WarpPage page{z, zx, zy, 3, 3};
  std::string report;
  // row(BR) - row(TL) = 2 while row(BL) - row(TR) = 0.
  const int status =
      run_fatal({{0.5, 0.9}, {1.2, 1.1}, {1.2, 2.05}, {0.5, 1.5}}, report, 0, 0, &page);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(report,
            "NY is too small: (1,2)(0,1)(0,0)(1,1)\n"
            "(-1 1) outside\n"
            "(0 1) 10 0 0.25\n"
            "(1 1) 11 0.5 0.25\n"
            "(-1 0) outside\n"
            "(0 0) 0 0 0\n"
            "(1 0) 1 0.5 0\n"
            "(-1 -1) outside\n"
            "(0 -1) outside\n"
            "(1 -1) outside\n");
}

TEST(Coverage, WideSubCellReportsNXAfterTheRowCheck) {
  std::string report;
  // col(BR) - col(TL) = 2 within one row.
  EXPECT_EQ(run_fatal({{0.9, 4.2}, {1.5, 4.2}, {2.1, 4.6}, {1.1, 4.6}}, report), 1);
  EXPECT_EQ(report.rfind("NX is too small: (2,4)(1,4)(0,4)(1,4)\n", 0), 0u) << report;
  // Too tall and too wide: the row check comes first.
  EXPECT_EQ(run_fatal({{0.9, 0.9}, {1.5, 1.2}, {2.1, 2.1}, {1.1, 1.6}}, report), 1);
  EXPECT_EQ(report.rfind("NY is too small: ", 0), 0u) << report;
}

}  // namespace
