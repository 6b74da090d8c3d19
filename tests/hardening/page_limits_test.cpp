// Pages at the limits through the whole tool: the smallest and large sizes, a
// page over LINEPIX, flat pages, noise, the most staves a page can hold and one more.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "bmp_bytes.hpp"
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
  const int d = 8, pitch = 100;
  fill(W, H, [&](int x, int y) {
    if (x < W / 20 || x > W - W / 20) return 255;
    const int s = (y - 60) / pitch, r = (y - 60) % pitch;
    return (y >= 60 && s < n && r <= 4 * d && r % d == 0) ? 0 : 255;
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
    // Every row is kept, however tall the page.
    int W = 0, H = 0;
    ASSERT_TRUE(load(dir_ / "out.bmp", &W, &H));
    EXPECT_EQ(W, s.W);
    EXPECT_EQ(H, s.H);
    // Without staves the page comes out as it went in, edges included.
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++)
        ASSERT_EQ(pixel_grey(x, y), (x + y) % 3 ? 255 : 0)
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
    const unsigned char first = pixel_grey(0, 0);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) ASSERT_EQ(pixel_grey(x, y), first);
  }
  fill(W, H, noise);
  save(dir_ / "in.bmp", W, H);
  Outcome o = run_tool({(dir_ / "in.bmp").string(), (dir_ / "out.bmp").string()});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(fs::exists(dir_ / "out.bmp"));
}

TEST_F(PageLimits, TwentyThreeStaves) {
  const int W = 1800, H = 2500;
  staves_page(23, W, H);
  save(dir_ / "in.bmp", W, H);
  Outcome o = run_tool({(dir_ / "in.bmp").string(), (dir_ / "out.bmp").string()});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.err.find("detect 23 "), std::string::npos) << o.err;
}

// A page that fails in a series ends only itself: it is reported on its
// progress line, nothing is written for it, the pages after it are still
// straightened, and the run fails. Whatever the reason the third of five
// pages fails for, pages 1, 2, 4 and 5 are written.
TEST_F(PageLimits, FailedPageEndsOnlyItselfInASeries) {
  fill(40, 30, [](int x, int y) { return x == 5 && y == 7 ? 0 : 255; });
  save(dir_ / "whole.bmp", 40, 30);
  std::string whole;
  {
    std::ifstream in(dir_ / "whole.bmp", std::ios::binary);
    whole.assign(std::istreambuf_iterator<char>(in), {});
  }
  const struct {
    const char* what;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"not a BMP", "P5\n40 30\n255\n", "p3.bmp: a PNM (PBM, PGM, PPM) file; stavefix reads"},
      {"cut short", whole.substr(0, whole.size() / 2), "Unexpected end of BMP file"},
      {"empty", "", "p3.bmp: the file is empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (int k : {1, 2, 4, 5}) save(dir_ / ("p" + std::to_string(k) + ".bmp"), 40, 30);
    std::ofstream(dir_ / "p3.bmp", std::ios::binary) << c.bytes;
    Outcome o = run_tool({(dir_ / "p1").string(), (dir_ / "res").string()});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    for (int k : {1, 2, 4, 5}) EXPECT_TRUE(fs::exists(dir_ / ("res00" + std::to_string(k) + ".bmp"))) << k;
    EXPECT_FALSE(fs::exists(dir_ / "res003.bmp"));
    EXPECT_FALSE(fs::exists(dir_ / "res006.bmp"));
    EXPECT_NE(o.err.find("Summary: 5 pages, 4 written, 1 failed"), std::string::npos) << o.err;
  }
}

// A page larger than LINEPIX on a side is refused by the reader with its
// message (it used to end the run); in a series the next page is still read.
TEST_F(PageLimits, PageOverLinepixIsRefusedAndTheSeriesGoesOn) {
  const int over = stavefix::LINEPIX + 1;
  const std::string lim = std::to_string(stavefix::LINEPIX);
  const struct {
    int W, H;
    std::string message;
  } cases[] = {
      {over, 10, "is too large: " + std::to_string(over) + " x 10 pixels, above the limit of " + lim +
                     " pixels a side (width(" + std::to_string(over) + ") > LINEPIX(" + lim + "))\n"},
      {10, over, "is too large: 10 x " + std::to_string(over) + " pixels, above the limit of " + lim +
                     " pixels a side (height(" + std::to_string(over) + ") > LINEPIX(" + lim + "))\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fill(40, 30, [](int x, int y) { return x == 5 && y == 7 ? 0 : 255; });
    save(dir_ / "p1.bmp", 40, 30);
    save(dir_ / "p3.bmp", 40, 30);
    // The reader refuses on the header alone, so no pixel rows are needed.
    bmptest::BmpLayout big;
    big.width = c.W;
    big.height = c.H;
    const bmptest::Bytes b = bmptest::build_bmp(big);
    std::ofstream(dir_ / "p2.bmp", std::ios::binary)
        .write(reinterpret_cast<const char*>(b.b.data()), static_cast<std::streamsize>(b.b.size()));
    Outcome o = run_tool({(dir_ / "p1").string(), (dir_ / "res").string()});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("Read: " + (dir_ / "p2.bmp").string() + " ...  Image size (" +
                         std::to_string(c.W) + " x " + std::to_string(c.H) + "), 24 bit " + c.message),
              std::string::npos)
        << o.err;
    EXPECT_TRUE(fs::exists(dir_ / "res001.bmp"));
    EXPECT_FALSE(fs::exists(dir_ / "res002.bmp"));
    EXPECT_TRUE(fs::exists(dir_ / "res003.bmp"));
  }
}

// A large page (3750 x 3750, A4 at about 450 dpi) through the whole tool. The
// largest page the reader takes, LINEPIX on a side, would need some 2.3 GB of
// planes: too much for a test, so the reader's side of that limit is tested
// in the BMP tests and above.
TEST_F(PageLimits, LargePageIsStraightened) {
  stavefix::pagegen::PageParams p;
  p.width = 3750;
  p.height = 3750;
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
