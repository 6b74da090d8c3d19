// Pages at the limits through the whole tool: the smallest and largest sizes,
// flat pages, noise, the most staves a page can hold and one more.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "hardening_util.hpp"
#include "pagegen/pagegen.hpp"

using namespace hardening;

namespace {

class PageLimits : public testing::Test {
 protected:
  void SetUp() override { dir_ = scratch("limits"); }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// A page of n evenly spaced level staves, drawn directly: spacing 8, a stave
// every 100 rows, lines across the middle 90 % of the width.
void staves_page(int n, int W, int H) {
  fill(W, H, [&](int x, int y) {
    if (x < W / 20 || x > W - W / 20) return 255;
    const int s = (y - 60) / 100, r = (y - 60) % 100;
    return (y >= 60 && s < n && r <= 32 && r % 8 == 0) ? 0 : 255;
  });
}

}  // namespace

TEST_F(PageLimits, TinyPagesPassThrough) {
  const struct {
    int W, H;
  } sizes[] = {{1, 1}, {1, 40}, {40, 1}, {2, 2}, {1, 1000}, {1000, 1}};
  for (auto s : sizes) {
    SCOPED_TRACE(std::to_string(s.W) + " x " + std::to_string(s.H));
    fill(s.W, s.H, [](int x, int y) { return (x + y) % 3 ? 255 : 0; });
    save(dir_ / "in.bmp", s.W, s.H);
    Outcome o = run_tool({(dir_ / "in.bmp").string(), (dir_ / "out.bmp").string()});
    ASSERT_EQ(o.status, 0) << o.err;
    // A page taller than 1.4142 times its width loses equal rows at top and bottom.
    const int cut = std::max(0, static_cast<int>((s.H - 1.4142 * s.W) / 2.0));
    int W = 0, H = 0;
    ASSERT_TRUE(load(dir_ / "out.bmp", &W, &H));
    EXPECT_EQ(W, s.W);
    EXPECT_EQ(H, s.H - 2 * cut);
    // Without staves the page comes out as it went in, edges included.
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++)
        ASSERT_EQ(stavefix::image[y * stavefix::IMAGE_ROW + 3 * x], (x + y + cut) % 3 ? 255 : 0)
            << x << "," << y;
  }
}

TEST_F(PageLimits, FlatAndNoisePages) {
  const int W = 300, H = 400;
  std::uint32_t seed = 12345;
  auto noise = [&](int, int) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>(seed >> 24);
  };
  const struct {
    const char* what;
    int (*grey)(int, int);
  } flat[] = {{"white", [](int, int) { return 255; }},
              {"black", [](int, int) { return 0; }},
              {"grey", [](int, int) { return 128; }}};
  for (const auto& f : flat) {
    SCOPED_TRACE(f.what);
    fill(W, H, f.grey);
    save(dir_ / "in.bmp", W, H);
    Outcome o = run_tool({(dir_ / "in.bmp").string(), (dir_ / "out.bmp").string()});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find("detect 0 "), std::string::npos) << o.err;
    int w = 0, h = 0;
    ASSERT_TRUE(load(dir_ / "out.bmp", &w, &h));
    // One grey level in, one grey level out.
    const unsigned char first = stavefix::image[0];
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) ASSERT_EQ(stavefix::image[y * stavefix::IMAGE_ROW + 3 * x], first);
  }
  fill(W, H, noise);
  save(dir_ / "in.bmp", W, H);
  Outcome o = run_tool({(dir_ / "in.bmp").string(), (dir_ / "out.bmp").string()});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(fs::exists(dir_ / "out.bmp"));
}

TEST_F(PageLimits, TwentyThreeStavesAndTheTwentyFourth) {
  const int W = 1800, H = 2500;
  staves_page(23, W, H);
  save(dir_ / "in.bmp", W, H);
  Outcome o = run_tool({(dir_ / "in.bmp").string(), (dir_ / "out.bmp").string()});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.err.find("detect 23 "), std::string::npos) << o.err;

  staves_page(24, W, H);
  save(dir_ / "in24.bmp", W, H);
  o = run_tool({(dir_ / "in24.bmp").string(), (dir_ / "out24.bmp").string()});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("MAXSTV must be incleased ...\n"), std::string::npos) << o.err;
  EXPECT_FALSE(fs::exists(dir_ / "out24.bmp"));
}

TEST_F(PageLimits, LargestPageIsStraightened) {
  stavefix::pagegen::PageParams p;
  p.width = stavefix::LINEPIX;
  p.height = stavefix::LINEPIX;
  p.staves = 23;
  p.spacing = 12;
  p.curl = 20;
  p.skew_deg = 0.5;
  p.seed = 3;
  stavefix::pagegen::Page page = stavefix::pagegen::make_page(p);
  ASSERT_TRUE(stavefix::pagegen::write_page_bmp(page, (dir_ / "big.bmp").string(), 8));
  Outcome o = run_tool({(dir_ / "big.bmp").string(), (dir_ / "big_out.bmp").string()});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.err.find("Image size (3750 x 3750), 8 bit detect 23 "), std::string::npos) << o.err;
  int W = 0, H = 0;
  ASSERT_TRUE(load(dir_ / "big_out.bmp", &W, &H));
  EXPECT_EQ(W, 3750);
  EXPECT_EQ(H, 3750);
}
