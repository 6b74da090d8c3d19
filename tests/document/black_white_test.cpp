// --bw on the engraved pages: only black and white, every stave found again
// in the output, and staff lines unbroken.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "document_util.hpp"

namespace gen = stavefix::pagegen;
using doctest::finish;
using doctest::opts;
using stavefix::Crop;

namespace {

gen::Page engraved(const char* name) {
  gen::Page truth;
  const std::string base = std::string(TEST_PAGES) + "/" + name;
  EXPECT_TRUE(gen::load_truth(base + ".json", truth));
  return truth;
}

}  // namespace

// The engraved pages are level: their lines stay on the truth's rows. A line
// counts as unbroken in a column where one of the three rows around it is
// black.
TEST(BlackWhite, EngravedPagesKeepEveryStaveAndLine) {
  for (const char* name : {"engraved-piano-150dpi", "engraved-song-150dpi"}) {
    SCOPED_TRACE(name);
    const gen::Page truth = engraved(name);
    stavefix::Page in;
    int W = 0, H = 0;
    testing::internal::CaptureStderr();
    ASSERT_GE(stavefix::read_bmp((std::string(TEST_PAGES) + "/" + name + ".bmp").c_str(), in, &W, &H, 0), 0);
    testing::internal::GetCapturedStderr();
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(W) * H);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) grey[static_cast<std::size_t>(y) * W + x] = in.image[y][in.image.channels * x];
    const doctest::Result bw = finish(grey.data(), W, H, opts(false, true, Crop::none));
    for (std::uint8_t v : bw.grey) ASSERT_TRUE(v == 0 || v == 255) << int(v);
    // Fed back in, the black-and-white page shows every stave.
    const doctest::Result again = finish(bw.grey.data(), W, H, opts(false, false, Crop::none));
    EXPECT_EQ(again.staves, static_cast<int>(truth.staves.size()));
    for (std::size_t s = 0; s < truth.staves.size(); ++s) {
      const gen::StaveTruth& st = truth.staves[s];
      for (int l = 0; l < 5; ++l) {
        const int y = static_cast<int>(std::lround(st.lines[l]));
        int black = 0;
        for (int x = st.x_left; x <= st.x_right; ++x)
          black += bw.at(x, y - 1) == 0 || bw.at(x, y) == 0 || bw.at(x, y + 1) == 0;
        EXPECT_GE(black, 0.95 * (st.x_right - st.x_left + 1)) << "stave " << s << " line " << l;
      }
    }
  }
}

// Speckle on a photo's paper goes; a faint thin line (a hairpin's, a small
// stave's) stays.
TEST(BlackWhite, SpeckleGoesFaintLinesStay) {
  gen::PageParams p;
  p.noise = 8.0;  // a phone photo's grain
  p.paper = 215;
  p.light = 170;
  p.thickness = 1.5;
  p.spacing = 9.0;
  p.ink = 70;  // grey print
  const gen::Page page = gen::make_page(p);
  const doctest::Result bw = finish(page, opts(false, true, Crop::none));
  // The margins left and right of the staves hold nothing but paper.
  int left = p.width, right = 0;
  for (const gen::StaveTruth& st : page.staves) {
    left = std::min(left, st.x_left);
    right = std::max(right, st.x_right);
  }
  int speckle = 0, samples = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (x < left - 20 || x > right + 20) {
        ++samples;
        speckle += bw.at(x, y) == 0;
      }
  ASSERT_GT(samples, 100000);
  EXPECT_LE(speckle, samples / 2000);
  int broken = 0, length = 0;
  for (const gen::StaveTruth& st : page.staves)
    for (int l = 0; l < 5; ++l) {
      const int y = static_cast<int>(std::lround(st.lines[l]));
      for (int x = st.x_left; x <= st.x_right; ++x, ++length)
        broken += bw.at(x, y - 1) != 0 && bw.at(x, y) != 0 && bw.at(x, y + 1) != 0;
    }
  EXPECT_LE(broken, length / 20);
}
