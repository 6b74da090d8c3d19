// The direction of a page's lines, measured on generated pages turned by a
// known angle (the generator's own bilinear turn), quarter turns included.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "pagegen/pagegen.hpp"
#include "turn/turn.hpp"

namespace {

using namespace stavefix;

/// The page as three equal bytes a pixel, as the reader leaves a grey page.
std::vector<unsigned char> pixels_of(const pagegen::Page& pg) {
  std::vector<unsigned char> px(static_cast<std::size_t>(pg.width) * pg.height * 3);
  pagegen::page_to_image(pg, PixelRows{px.data(), static_cast<std::ptrdiff_t>(pg.width) * 3, 3});
  return px;
}

/// An angle as -90 < a <= 90 (a line's direction has no sign).
double folded(double a) {
  while (a <= -90.0) a += 180.0;
  while (a > 90.0) a -= 180.0;
  return a;
}

struct Case {
  double rotate;
  int seed;
};

class LineAngle : public testing::TestWithParam<Case> {};

// Within 0.04 degrees (under a pixel across the page) of the turn, every
// direction standing out well from the others.
TEST_P(LineAngle, FindsTheTurnOfTheStaffLines) {
  pagegen::PageParams p;
  p.width = 760;
  p.height = 1000;
  p.staves = 6;
  p.spacing = 10;
  p.thickness = 1.6;
  p.seed = static_cast<std::uint32_t>(GetParam().seed);
  p.rotate_deg = GetParam().rotate;
  const pagegen::Page pg = pagegen::make_page(p);
  std::vector<unsigned char> px = pixels_of(pg);
  const stavefix::LineAngle a =
      find_line_angle(PixelRows{px.data(), static_cast<std::ptrdiff_t>(pg.width) * 3, 3}, pg.width, pg.height, 2);
  EXPECT_NEAR(folded(a.degrees - folded(p.rotate_deg)), 0.0, 0.04) << a.degrees;
  EXPECT_GT(a.strength, 2.0);
}

INSTANTIATE_TEST_SUITE_P(Turns, LineAngle,
                         testing::Values(Case{0.0, 1}, Case{0.2, 2}, Case{-3.0, 3}, Case{12.0, 4},
                                         Case{-20.0, 5}, Case{35.0, 6}, Case{-44.0, 7}, Case{90.0, 8},
                                         Case{-78.0, 9}, Case{180.0, 10}));

// A page without lines shows no direction worth turning for.
TEST(LineAngleNone, BlankAndSpeckledPagesShowNoDirection) {
  pagegen::PageParams p;
  p.width = 600;
  p.height = 800;
  p.staves = 1;
  p.spacing = 10;
  pagegen::Page pg = pagegen::make_page(p);
  for (auto& g : pg.grey) g = 250;
  std::mt19937 rng(3);
  for (int k = 0; k < 4000; ++k) pg.grey[rng() % pg.grey.size()] = 40;  // scattered specks
  std::vector<unsigned char> px = pixels_of(pg);
  const stavefix::LineAngle a =
      find_line_angle(PixelRows{px.data(), static_cast<std::ptrdiff_t>(pg.width) * 3, 3}, pg.width, pg.height, 1);
  EXPECT_LT(a.strength, 1.5);
}

}  // namespace
