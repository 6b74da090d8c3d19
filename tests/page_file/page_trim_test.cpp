// Tests of the page trim every reader and writer shares: the sizes it leaves
// and the margins it refuses.
#include <gtest/gtest.h>

#include "bmp/bmp_builder.hpp"
#include "core/page.hpp"
#include "page_file/page_trim.hpp"

namespace {

// Trimmed size for each page and margin: the margin comes off both sides of the width and the
// height stays, so 1020 with margin 10 leaves 1000.
struct TrimCase {
  int w, h, margin;
  int out_w, out_h;
};

TEST(PageTrim, Sizes) {
  const TrimCase cases[] = {
      {1000, 1500, 0, 1000, 1500}, {1000, 1417, 0, 1000, 1417}, {1000, 1416, 0, 1000, 1416},
      {2480, 3508, 0, 2480, 3508}, {1020, 1500, 10, 1000, 1500}, {10, 4, 2, 6, 4},
      {1, 3750, 0, 1, 3750}, {1, stavefix::LINEPIX, 0, 1, stavefix::LINEPIX},
  };
  for (const auto& c : cases) {
    int w = -1, h = -1;
    bmptest::canvas(c.w, c.h);
    // w and h start at -1, so a case the trim leaves unset fails.
    stavefix::trim_page(bmptest::page().image, c.w, c.h, c.margin, &w, &h);
    EXPECT_EQ(w, c.out_w) << c.w << "x" << c.h << " margin " << c.margin;
    EXPECT_EQ(h, c.out_h) << c.w << "x" << c.h << " margin " << c.margin;
  }
}

TEST(PageTrim, MarginLimits) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(stavefix::check_margin(10, 4), 0);
  EXPECT_EQ(stavefix::check_margin(1, 0), 0);
  // A margin of 5 on width 10 leaves no column (10 - 2 x 5 = 0) and is refused, while 4 leaves 2
  // columns.
  EXPECT_EQ(stavefix::check_margin(10, 5), -1);
  EXPECT_EQ(stavefix::check_margin(10, -1), -1);
  EXPECT_EQ(stavefix::check_margin(3750, 2147483647), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Invalid margin: 5\nInvalid margin: -1\nInvalid margin: 2147483647\n");
}

}  // namespace
