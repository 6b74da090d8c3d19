// A page whose widest-reaching stave is merged away: the field takes its range
// from the staves that remain, so the page is still straightened.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "bmp/bmp.hpp"
#include "tool_run.hpp"
#include "core/page.hpp"

using namespace stavefix;

namespace {

// A soft two-pixel line of the buffer, centred on row measured_centre, in column x.
void line_dot(PixelRows image, int x, double measured_centre) {
  for (int y = static_cast<int>(measured_centre) - 2; y <= static_cast<int>(measured_centre) + 2; y++) {
    const double a = std::clamp(1.5 - std::fabs(y - measured_centre), 0.0, 1.0);
    unsigned char* p = image[y] + 3 * x;
    const int v = std::min<int>(p[0], static_cast<int>(255 * (1 - a)));
    p[0] = p[1] = p[2] = static_cast<unsigned char>(v);
  }
}

}  // namespace

TEST(MergedStave, RangeComesFromTheStavesThatRemain) {
  // Stave A runs level at row 300 from column 20; stave B starts at column 250
  // at row 420 and rises into A at column 650. A is found first (rightmost
  // columns), B is seeded further left, runs into A and takes it over, so A,
  // which reached furthest left, is removed.
  const int W = 1000, H = 800;
  Page pg;
  ASSERT_TRUE(size_pixels(pg, W, H));
  const PixelRows image = pg.image;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < 3 * W; x++) image[y][x] = 255;
  auto b_top = [](int x) { return x >= 650 ? 300.0 : 300.0 + 120.0 * (650 - x) / 400; };
  for (int x = 20; x < W - 20; x++)
    for (int k = 0; k < 5; k++) line_dot(image, x, 300 + 8 * k);
  for (int x = 250; x < W - 20; x++)
    for (int k = 0; k < 5; k++) line_dot(image, x, b_top(x) + 8 * k);
  const std::string in = testing::TempDir() + "merged_in.bmp", out = testing::TempDir() + "merged_out.bmp";
  testing::internal::CaptureStderr();
  ASSERT_EQ(write_bmp_8bit(in.c_str(), image, W, H, 0), 0);
  testing::internal::GetCapturedStderr();

  const testtool::Outcome o = testtool::run_tool({in, out});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.err.find("detect 1 (250-"), std::string::npos) << o.err;  // the report keeps A's ends
  EXPECT_EQ(o.err.find("Something Wrong"), std::string::npos) << o.err;

  // B is brought to its height at the middle column (top line at row 345):
  // at column 300 its top line, drawn at row 405, now lies near row 345.
  int w = 0, h = 0;
  testing::internal::CaptureStderr();
  ASSERT_GE(read_bmp(out.c_str(), pg, &w, &h, 0), 0);
  testing::internal::GetCapturedStderr();
  int darkest = 0;
  for (int y = 330; y < 360; y++)
    if (pg.image[y][pg.image.channels * 300] < pg.image[darkest][pg.image.channels * 300]) darkest = y;
  EXPECT_NEAR(darkest, 345, 1);
}
