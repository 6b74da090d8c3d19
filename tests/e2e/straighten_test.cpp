// The whole tool on generated bent pages and on real engraved level pages:
// every stave comes out level, and a level page comes out unharmed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bmp/bmp.hpp"
#include "pipeline/pipeline.hpp"
#include "core/page.hpp"
#include "pagegen/measure.hpp"
#include "pagegen/pagegen.hpp"
#include "straighten_util.hpp"

using namespace stavefix::pagegen;
using e2e::straighten;

namespace {

// One generated page case, copied field by field into PageParams by the test: curl, skew
// (degrees), spine and wave shape the bend, blur and noise roughen it, paper and ink set the grey
// levels, and notes, gaps and braces switch clutter on.
struct BentPage {
  const char* name;
  int width, height, staves;
  double spacing, thickness, curl, skew, spine, wave, blur, noise;
  int paper, ink;
  bool notes, gaps, braces;
};

// 150 dpi pages (1240 x 1754) unless said otherwise.
const BentPage bent_pages[] = {
    {"curl +25", 1240, 1754, 8, 12, 2, 25, 0, 0, 0, 0, 0, 255, 0, true, false, false},
    {"curl -25", 1240, 1754, 8, 12, 2, -25, 0, 0, 0, 0, 0, 255, 0, true, false, false},
    {"skew +1.5", 1240, 1754, 8, 12, 2, 0, 1.5, 0, 0, 0, 0, 255, 0, true, false, false},
    {"skew -1.5", 1240, 1754, 8, 12, 2, 0, -1.5, 0, 0, 0, 0, 255, 0, true, false, false},
    {"spacing 8", 1240, 1754, 12, 8, 1, 15, 0.5, 0, 0, 0, 0, 255, 0, true, false, false},
    {"spacing 30", 1240, 1754, 3, 30, 4, 15, -0.5, 0, 0, 0, 0, 255, 0, true, false, false},
    {"one stave", 1240, 1754, 1, 14, 2, 20, 0.7, 0, 0, 0, 0, 255, 0, true, false, false},
    {"23 staves", 1754, 2480, 23, 9, 1.5, 10, 0.3, 0, 0, 0.5, 0, 255, 0, true, false, false},
    {"spine and wave", 1240, 1754, 8, 12, 2, 8, 0, 15, 4, 0, 0, 255, 0, true, false, false},
    {"gaps and braces", 1240, 1754, 8, 12, 2, 18, 0.8, 0, 2, 0, 0, 255, 0, true, true, true},
    {"faint ink, noise", 1240, 1754, 8, 12, 2, 18, -0.8, 5, 0, 0.7, 4, 230, 110, true, false, false},
    {"everything", 1240, 1754, 8, 11, 2, 22, 1.0, 10, 3, 0.8, 6, 240, 30, true, true, true},
    // An orchestral page: 40 staves on A4 at 300 dpi.
    {"40 staves", 2480, 3508, 40, 7, 1, 15, 0.4, 0, 2, 0.6, 3, 255, 0, true, false, false},
    // A4 at 600 dpi, more than the old fixed store could hold.
    {"A4 600 dpi", 4960, 7016, 12, 48, 6, 36, 0.8, 12, 4, 1.4, 6, 255, 0, true, false, false},
};

// Runs EveryStaveComesOutLevel once for each entry of bent_pages.
class BentPages : public testing::TestWithParam<BentPage> {};

}  // namespace

// The seed is fixed at 11, so each case draws the same page every run. The page is measured
// against the generator's truth staves before and after straightening, so both numbers describe
// the same staves.
TEST_P(BentPages, EveryStaveComesOutLevel) {
  const BentPage& c = GetParam();
  PageParams p;
  p.width = c.width, p.height = c.height, p.staves = c.staves, p.spacing = c.spacing;
  p.thickness = c.thickness, p.curl = c.curl, p.skew_deg = c.skew, p.spine = c.spine, p.wave = c.wave;
  p.blur = c.blur, p.noise = c.noise, p.paper = c.paper, p.ink = c.ink;
  p.notes = c.notes, p.gaps = c.gaps, p.braces = c.braces, p.seed = 11;
  Page page = make_page(p);
  const PageLevel before = measure_level(page.grey.data(), page.width, page.height, page);
  // The output buffer is measured with the same width, height and truth staves as the input.
  const std::vector<std::uint8_t> out = straighten(page);
  const PageLevel after = measure_level(out.data(), page.width, page.height, page);
  std::printf("%-18s before p95 %6.3f max %6.3f | after rms %.3f p95 %.3f max %.3f\n", c.name, before.p95,
              before.max, after.rms, after.p95, after.max);
  // Stops here if the counts differ, because the loop below indexes page.staves with positions
  // taken from after.staves.
  ASSERT_EQ(after.staves.size(), page.staves.size());
  // Requires a real bend going in, so that a low p95 afterwards shows the tool worked rather than
  // an already level page.
  EXPECT_GT(before.p95, 1.0) << "the page was not bent";
  for (std::size_t s = 0; s < after.staves.size(); s++) {
    SCOPED_TRACE("stave " + std::to_string(s));
    // Clefs, notes and bar lines hide part of every stave from the measurement.
    EXPECT_GT(after.staves[s].columns, (page.staves[s].x_right - page.staves[s].x_left) / 3);
    EXPECT_LT(after.staves[s].p95, 0.5);
  }
}

// Test names may hold only letters, digits and underscores, so '+' becomes "plus", '-' becomes
// "minus" and anything else becomes '_'. For example, "curl +25" becomes "curl_plus25".
INSTANTIATE_TEST_SUITE_P(Generated, BentPages, testing::ValuesIn(bent_pages),
                         [](const testing::TestParamInfo<BentPage>& i) {
                           std::string n = i.param.name;
                           std::string id;
                           for (char ch : n)
                             if (std::isalnum(static_cast<unsigned char>(ch))) id += ch;
                             else if (ch == '+') id += "plus";
                             else if (ch == '-') id += "minus";
                             else id += '_';
                           return id;
                         });

// A level page may move by the detector's sub-pixel error, which changes edge
// pixels, but it keeps its ink and its staves stay level: no hole, no loss.
TEST(LevelPages, GeneratedLevelPageIsUnharmed) {
  // Each seed draws a different page from the default parameters with blur 0.6.
  for (std::uint32_t seed : {5u, 6u, 7u}) {
    SCOPED_TRACE(seed);
    PageParams p;
    p.seed = seed;
    p.blur = 0.6;
    Page page = make_page(p);
    const std::vector<std::uint8_t> out = straighten(page);
    // diff adds up the grey change at every pixel, and ink adds up darkness as 255 minus grey. A
    // holed or erased line lowers ink_out, while a sub-pixel shift only moves darkness between
    // edge pixels.
    long diff = 0, ink_in = 0, ink_out = 0;
    for (std::size_t i = 0; i < out.size(); i++) {
      diff += std::abs(out[i] - page.grey[i]);
      ink_in += 255 - page.grey[i];
      ink_out += 255 - out[i];
    }
    // Averaged over all pixels, the change must stay under one grey level, and the ink ratio must
    // stay within 0.5% of 1.
    const double mean = static_cast<double>(diff) / out.size();
    const PageLevel after = measure_level(out.data(), page.width, page.height, page);
    std::printf("level page %u: mean |difference| %.4f, ink %ld -> %ld, after p95 %.3f max %.3f\n", seed, mean,
                ink_in, ink_out, after.p95, after.max);
    EXPECT_LT(mean, 1.0);
    EXPECT_NEAR(static_cast<double>(ink_out) / ink_in, 1.0, 0.005);
    EXPECT_LT(after.p95, 0.5);
  }
}

// Real engraved pages are read from TEST_PAGES, each as a BMP image with a JSON truth file. The
// reader's messages to stderr are captured so they do not clutter the test output.
TEST(LevelPages, EngravedPagesComeOutLevelAndUnharmed) {
  for (const char* name : {"engraved-piano-150dpi", "engraved-song-150dpi"}) {
    SCOPED_TRACE(name);
    const std::string base = std::string(TEST_PAGES) + "/" + name;
    Page truth, page;
    ASSERT_TRUE(load_truth(base + ".json", truth));
    testing::internal::CaptureStderr();
    const bool read = read_page_bmp(base + ".bmp", page);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(read);
    // measure_level takes its staves from the page it is given, so the truth staves are copied
    // onto the page that was read.
    page.staves = truth.staves;
    const PageLevel before = measure_level(page.grey.data(), page.width, page.height, page);
    const std::vector<std::uint8_t> out = straighten(page);
    const PageLevel after = measure_level(out.data(), page.width, page.height, page);
    long diff = 0;
    for (std::size_t i = 0; i < out.size(); i++) diff += std::abs(out[i] - page.grey[i]);
    const double mean = static_cast<double>(diff) / out.size();
    std::printf("%s: before p95 %.3f, after p95 %.3f max %.3f, mean |difference| %.4f\n", name, before.p95,
                after.p95, after.max, mean);
    // These pages start out nearly level, so straightening may make them at most 0.1 px worse at
    // p95.
    EXPECT_LT(after.p95, before.p95 + 0.1);
    EXPECT_LT(after.p95, 0.5);
    EXPECT_LT(mean, 0.5);
  }
}
