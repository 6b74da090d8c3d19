// The page record's sizing: storage that follows the page, stave rows that
// keep what was written while they grow, and a series of pages of varying
// widths that does not make the record grow without end.
#include <gtest/gtest.h>

#include <cmath>

#include "core/page.hpp"

using namespace stavefix;

TEST(PageRecord, PlanesAreSizedByThePageAndDoNotOverlap) {
  Page pg;
  ASSERT_TRUE(size_planes(pg, 7, 5));
  EXPECT_EQ(pg.W, 7);
  EXPECT_EQ(pg.H, 5);
  const PlaneRows planes[4] = {pg.z, pg.zo, pg.zx, pg.zy};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(planes[k].stride, 7);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) planes[k][y][x] = static_cast<float>(k * 1000 + y * 10 + x);
  }
  for (int k = 0; k < 4; ++k)
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) ASSERT_EQ(planes[k][y][x], k * 1000 + y * 10 + x);
  ASSERT_TRUE(size_pixels(pg, 9, 4));
  EXPECT_EQ(pg.image.stride, 27);
}

// A page without tilts reads zx from one zero row; a shear gets the plane
// back, and the zero row stays zero whatever the plane held.
TEST(PageRecord, ShearIsOneZeroRowUntilAPlaneIsAskedFor) {
  Page pg;
  ASSERT_TRUE(size_planes(pg, 6, 4));
  const PlaneRows plane = pg.zx;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) plane[y][x] = 9.0f;
  zero_shear(pg);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) ASSERT_EQ(pg.zx[y][x], 0.0f) << y << " " << x;
  plane_shear(pg);
  EXPECT_EQ(pg.zx.base, plane.base);
  EXPECT_EQ(pg.zx.stride, 6);
  EXPECT_EQ(pg.zx[3][5], 9.0f);
  ASSERT_TRUE(size_planes(pg, 8, 4));  // a wider page: a zero row as wide
  zero_shear(pg);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(pg.zx[2][x], 0.0f);
}

TEST(PageRecord, StaveRowsKeepTheirValuesWhileTheyGrow) {
  Page pg;
  ASSERT_TRUE(size_planes(pg, 40, 30));
  const int first = pg.stave_rows;
  ASSERT_GE(first, 1);
  for (int s = 0; s < first; ++s)
    for (int x = 0; x < 40; ++x) {
      pg.measured_centre[s][x] = s * 100 + x;
      pg.smooth_centre[s][x] = -(s * 100 + x);
    }
  grow_staves(pg, pg.W, first + 1);
  ASSERT_GT(pg.stave_rows, first);
  EXPECT_EQ(static_cast<int>(pg.nfull.size()), pg.stave_rows);
  for (int s = 0; s < first; ++s)
    for (int x = 0; x < 40; ++x) {
      ASSERT_EQ(pg.measured_centre[s][x], s * 100 + x);
      ASSERT_EQ(pg.smooth_centre[s][x], -(s * 100 + x));
    }
  for (int x = 0; x < 40; ++x) EXPECT_TRUE(std::isnan(pg.measured_centre[pg.stave_rows - 1][x]));
}

// Scans of one book differ by a pixel or two in width: every new width must
// start the stave rows afresh at their first size, not double them.
TEST(PageRecord, PagesOfVaryingWidthDoNotGrowTheStaveRows) {
  Page pg;
  ASSERT_TRUE(size_planes(pg, 100, 100));
  const int first = pg.stave_rows;
  for (int page = 0; page < 40; ++page) {
    ASSERT_TRUE(size_planes(pg, 100 + page % 2, 100));
    ASSERT_EQ(pg.stave_rows, first) << "page " << page;
  }
}

// Faulting memory in never changes what it holds: a store half written
// before the prefault (in huge and in ordinary pages) keeps every value, and
// its other half reads as zero.
TEST(PageRecord, PrefaultKeepsWhatTheStoreHolds) {
  for (std::size_t n : {std::size_t{3} << 20, std::size_t{1000}}) {
    Store<float> s;
    ASSERT_TRUE(s.reserve(n));
    for (std::size_t i = 0; i < n / 2; ++i) s.data()[i] = static_cast<float>(i % 977) + 0.5f;
    Prefault p;
    p.start(s.data(), n * sizeof(float));
    p.wait();
    for (std::size_t i = 0; i < n / 2; ++i) ASSERT_EQ(s.data()[i], static_cast<float>(i % 977) + 0.5f) << i;
    for (std::size_t i = n / 2; i < n; ++i) ASSERT_EQ(s.data()[i], 0.0f) << i;
  }
}

// A picture the size of a scan reserves the planes as it is read; the planes
// of the trimmed page then take that store as it is, with what was written
// into it meanwhile, z, zo and zy first and zx last.
TEST(PageRecord, PlanesOfAScanAreReservedWhileItIsRead) {
  Page pg;
  ASSERT_TRUE(size_pixels(pg, 2000, 1500));
  const float* store = pg.plane_store.data();
  ASSERT_NE(store, nullptr);
  pg.plane_store.data()[0] = 7.0f;
  ASSERT_TRUE(size_planes(pg, 1990, 1400));
  EXPECT_EQ(pg.plane_store.data(), store);
  EXPECT_EQ(pg.z[0][0], 7.0f);
  const std::ptrdiff_t n = 1990 * 1400;
  EXPECT_EQ(pg.zo.base - pg.z.base, n);
  EXPECT_EQ(pg.zy.base - pg.z.base, 2 * n);
  plane_shear(pg);
  EXPECT_EQ(pg.zx.base - pg.z.base, 3 * n);
  Page one;  // one thread asked for: nothing is reserved ahead
  one.threads = 1;
  ASSERT_TRUE(size_pixels(one, 2000, 1500));
  EXPECT_EQ(one.plane_store.data(), nullptr);
}
