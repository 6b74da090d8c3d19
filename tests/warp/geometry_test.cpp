// The area primitives on shapes whose areas are known by hand, and the
// negative side-part report.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "warp/areas.hpp"

namespace {

using namespace stavefix;

struct Known {
  const char* what;
  double got;
  double want;
};

TEST(Geometry, PrimitivesGiveHandWorkedAreas) {
  testing::internal::CaptureStderr();
  const Known cases[] = {
      // Line y = 1 - 2x meets the axes at x = 0.5 and y = 1.
      {"tr2", tr2(1, -1, -1, 3), 0.25},
      {"tr2 swapped", tr2(-1, 3, 1, -1), 0.25},
      // Triangle with base 1 on x = 0 and height 0.5; either neighbour order.
      {"tr1 V", tr1(0.5, 0, -0.5, -1, -0.5, 1, 1), 0.25},
      {"tr1 V swapped", tr1(0.5, 0, -0.5, 1, -0.5, -1, 1), 0.25},
      // The same triangle turned onto y = 0.
      {"tr1 H", tr1(0, 0.5, -1, -0.5, 1, -0.5, 2), 0.25},
      {"tr1 H swapped", tr1(0, 0.5, 1, -0.5, -1, -0.5, 2), 0.25},
      // Unit square around the grid point, listed BR, BL, TL, TR: each half.
      {"rc2 left", side_area(0.5, 0.5, -0.5, 0.5, -0.5, -0.5, 0.5, -0.5, 3), 0.5},
      {"rc2 right", side_area(0.5, 0.5, -0.5, 0.5, -0.5, -0.5, 0.5, -0.5, 1), 0.5},
      {"rc2 bottom", side_area(0.5, 0.5, -0.5, 0.5, -0.5, -0.5, 0.5, -0.5, 2), 0.5},
      {"rc2 top", side_area(0.5, 0.5, -0.5, 0.5, -0.5, -0.5, 0.5, -0.5, 4), 0.5},
      // Listed P1, P0, P3, P2 of the anticlockwise order below: clockwise again.
      {"rc2 clockwise", side_area(-0.5, -0.5, 0.5, -0.5, 0.5, 0.5, -0.5, 0.5, 3), 0.5},
      // A trapezoid: right part of TL(-1,-1) TR(1,-1) BR(2,1) BL(-2,1).
      {"rc2 trapezoid", side_area(2, 1, -2, 1, -1, -1, 1, -1, 1), 3},
      // Both edges meet the axes at 0.5: the quarter square next to the grid point.
      {"rc1", corner_area(0.5, 0.5, -0.5, 0.5, 0.5, -0.5), 0.25},
      // Corner (1, 1), edges to (-1, 0) and (0, -1) meet the axes at (0, 0.5)
      // and (0.5, 0): two triangles of 0.25 with the grid point.
      {"rc1 slanted", corner_area(1, 1, -1, 0, 0, -1), 0.5},
  };
  for (const Known& k : cases) EXPECT_NEAR(k.got, k.want, 1e-15) << k.what;
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Geometry, NegativeSidePartIsReportedWithTheLeftCutTermsAndKept) {
  testing::internal::CaptureStderr();
  // Anticlockwise on the page: the right half comes out negative.
  const double r = side_area(0.5, -0.5, -0.5, -0.5, -0.5, 0.5, 0.5, 0.5, 1);
  EXPECT_EQ(r, -0.5);
  // Left-cut terms: T1 = (x1 + x2)(y2 - y1)/2 = -0.5, T2 = T3 = 0.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "rc2: -0.5 1\n(0.5,-0.5)\n(-0.5,-0.5)\n(-0.5,0.5)\n(0.5,0.5)\n-0.5 0 0\n");
}

TEST(Geometry, NaNSidePartIsNotReported) {
  testing::internal::CaptureStderr();
  EXPECT_TRUE(std::isnan(side_area(0, 0, 0, 0, 0, 0, 0, 0, 1)));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
