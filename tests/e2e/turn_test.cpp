// Pages turned whole, by small and large angles and by quarter and half
// turns (the generator's own bilinear turn), come out as the page before it
// was turned: every stave found, and the ink within 2 px of the unturned
// page's almost everywhere, so stems, text and heads stand upright again and
// nothing is sheared. A level page is left byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/page.hpp"
#include "pipeline/convert.hpp"
#include "pipeline/pipeline.hpp"
#include "pagegen/pagegen.hpp"

namespace {

using namespace stavefix;

pagegen::PageParams params(double rotate) {
  pagegen::PageParams p;
  p.width = 820;
  p.height = 1060;
  p.staves = 6;
  p.spacing = 10;
  p.thickness = 1.6;
  p.seed = 5;
  p.rotate_deg = rotate;
  return p;
}

struct Straightened {
  int W = 0, H = 0, staves = 0;
  double turned = 0;
  std::vector<std::uint8_t> grey;  // the page as the tool leaves it
  std::string said;
};

/// The tool's steps on a generated page, as the command line takes them:
/// the turn, the stages, the straightened plane back into the pixel buffer.
Straightened straighten(const pagegen::Page& in) {
  static Page pg;
  static Detection det;
  Straightened r;
  int W = in.width, H = in.height;
  EXPECT_TRUE(size_pixels(pg, W, H, 3));
  pagegen::page_to_image(in, pg.image);
  testing::internal::CaptureStderr();
  turn_level(pg, pg.threads, &W, &H);
  const PageRun run = straighten_page(pg, det, W, H, Tilts{}).run;
  r.said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(run, PageRun::done) << r.said;
  r.W = W;
  r.H = H;
  r.staves = pg.stave_count;
  r.turned = pg.turned;
  r.grey.resize(static_cast<std::size_t>(W) * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) r.grey[static_cast<std::size_t>(y) * W + x] = pg.image[y][pg.image.channels * x];
  return r;
}

/// Share of the ink (grey below 128) of a, at points the turned page still
/// held (inside it by 6 px), with ink of b within 2 px.
double near_share(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int W, int H,
                  double rotate, int W1, int H1) {
  const double t = rotate * 3.14159265358979323846 / 180.0, c = std::cos(t), s = std::sin(t);
  long ink = 0, near = 0;
  for (int y = 2; y < H - 2; ++y)
    for (int x = 2; x < W - 2; ++x) {
      if (a[static_cast<std::size_t>(y) * W + x] >= 128) continue;
      // Where this point of the unturned page lies on the turned one.
      const double dx = x + 0.5 - 0.5 * W, dy = y + 0.5 - 0.5 * H;
      const double u = 0.5 * W1 + c * dx - s * dy, v = 0.5 * H1 + s * dx + c * dy;
      if (u < 6 || v < 6 || u > W1 - 6 || v > H1 - 6) continue;
      ++ink;
      bool found = false;
      for (int j = -2; j <= 2 && !found; ++j)
        for (int i = -2; i <= 2 && !found; ++i)
          found = i * i + j * j <= 4 && b[static_cast<std::size_t>(y + j) * W + x + i] < 128;
      near += found;
    }
  return ink ? static_cast<double>(near) / static_cast<double>(ink) : 0.0;
}

class TurnedPage : public testing::TestWithParam<double> {};

TEST_P(TurnedPage, ComesOutAsTheUnturnedPage) {
  const double rotate = GetParam();
  const pagegen::Page flat = pagegen::make_page(params(0.0));
  const pagegen::Page turned = pagegen::make_page(params(rotate));
  const Straightened r = straighten(turned);
  EXPECT_EQ(r.staves, static_cast<int>(flat.staves.size())) << r.said;
  ASSERT_EQ(r.W, flat.width) << r.said;
  ASSERT_EQ(r.H, flat.height);
  double want = rotate;  // said as -180 < turn <= 180
  if (want <= -180.0) want += 360.0;
  EXPECT_NEAR(r.turned, want, 0.1) << r.said;
  EXPECT_NE(r.said.find("turn "), std::string::npos) << r.said;
  // Both ways: the output's ink lies on the page's, and the page's on the output's.
  EXPECT_GT(near_share(r.grey, flat.grey, r.W, r.H, rotate, turned.width, turned.height), 0.97);
  EXPECT_GT(near_share(flat.grey, r.grey, r.W, r.H, rotate, turned.width, turned.height), 0.97);
}

INSTANTIATE_TEST_SUITE_P(Angles, TurnedPage, testing::Values(5.0, -12.0, 20.0, -35.0, 90.0, -90.0, 180.0));

// A level page, and one turned by less than the level's margin, leave the
// turn with their bytes as read.
TEST(LevelPage, IsNotTouched) {
  for (double rotate : {0.0, 1.2}) {
    const pagegen::Page in = pagegen::make_page(params(rotate));
    static Page pg;
    int W = in.width, H = in.height;
    ASSERT_TRUE(size_pixels(pg, W, H, 3));
    pagegen::page_to_image(in, pg.image);
    std::vector<unsigned char> before;
    for (int y = 0; y < H; ++y) before.insert(before.end(), pg.image[y], pg.image[y] + 3 * W);
    testing::internal::CaptureStderr();
    turn_level(pg, pg.threads, &W, &H);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("turn"), std::string::npos) << said;
    EXPECT_EQ(pg.turned, 0.0);
    ASSERT_EQ(W, in.width);
    ASSERT_EQ(H, in.height);
    for (int y = 0; y < H; ++y)
      ASSERT_EQ(std::memcmp(pg.image[y], before.data() + static_cast<std::size_t>(y) * 3 * W, 3 * W), 0) << rotate;
  }
}

}  // namespace
