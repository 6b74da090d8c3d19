// Pages at every scale through the whole tool: 600-dpi staves with lines 6 to
// 8 px thick (one of them a 1-bit scan), staves 80 px apart, and 100- to
// 200-dpi pages of running scales whose beams cross the lines. Every stave
// is found, and no stave comes out less level than it went in; on a level
// page no stave moves by more than 0.3 px.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "pagegen/measure.hpp"
#include "pagegen/pagegen.hpp"
#include "straighten_util.hpp"

using namespace stavefix::pagegen;

namespace {

struct ScaleCase {
  const char* name;
  int width, height, staves;
  double spacing, thickness, curl;
  bool beams;     // running scales under beams across the lines
  bool one_bit;   // the grey thresholded, as a 1-bit scan
};

// A4 at 600 dpi is 4960 x 7016; half of each side keeps the test short while
// the staves keep their 600-dpi size.
const ScaleCase scale_cases[] = {
    {"dpi600_lines6", 2480, 3508, 7, 40, 6, 20, false, false},
    {"dpi600_lines7_1bit", 2480, 3508, 7, 39, 7, 20, false, true},
    {"dpi600_lines8", 2480, 3508, 7, 44, 8, 20, false, false},
    {"spacing80", 3000, 4200, 4, 80, 8, 25, false, false},
    {"dpi100_beams", 827, 1169, 10, 8, 1, 0, true, false},
    {"dpi120_beams", 992, 1403, 12, 9.6, 1.2, 0, true, false},
    {"dpi120_dense", 992, 1403, 14, 5.9, 1, 0, true, false},
    {"dpi135_beams", 1116, 1578, 12, 10.8, 1.35, 0, true, false},
    {"dpi150_beams", 1240, 1754, 12, 12, 1.5, 0, true, false},
    {"dpi150_beams_bent", 1240, 1754, 12, 12, 1.5, 15, true, false},
    {"dpi200_beams", 1654, 2339, 12, 16, 2, 0, true, false},
};

class ScalePages : public testing::TestWithParam<ScaleCase> {};

// Count in the tool's "detect N (..)" report.
int detected(const std::string& report) {
  const std::size_t at = report.find("detect ");
  return at == std::string::npos ? -1 : std::atoi(report.c_str() + at + 7);
}

}  // namespace

TEST_P(ScalePages, EveryStaveFoundNoneWorse) {
  const ScaleCase& c = GetParam();
  PageParams p;
  p.width = c.width, p.height = c.height, p.staves = c.staves;
  p.spacing = c.spacing, p.thickness = c.thickness, p.curl = c.curl;
  p.beam_runs = c.beams, p.blur = c.one_bit ? 0.0 : 0.6, p.seed = 31;
  ASSERT_EQ(check_params(p), "");
  Page page = make_page(p);
  if (c.one_bit)
    for (auto& v : page.grey) v = v < 128 ? 0 : 255;
  std::string report;
  const std::vector<std::uint8_t> out = e2e::straighten(page, &report);
  EXPECT_EQ(detected(report), c.staves) << report;
  EXPECT_EQ(report.find("few staves"), std::string::npos) << report;
  const PageLevel before = measure_level(page.grey.data(), page.width, page.height, page);
  const PageLevel after = measure_level(out.data(), page.width, page.height, page);
  std::printf("%-20s before p95 %6.3f max %6.3f | after p95 %.3f max %.3f\n", c.name, before.p95, before.max,
              after.p95, after.max);
  ASSERT_EQ(after.staves.size(), before.staves.size());
  for (std::size_t s = 0; s < after.staves.size(); s++) {
    SCOPED_TRACE("stave " + std::to_string(s));
    const StaveLevel& b = before.staves[s];
    const StaveLevel& a = after.staves[s];
    if (c.curl == 0.0) {
      // A level page: no stave moves by more than 0.3 px anywhere, and in
      // 95% of its columns by far less.
      EXPECT_LE(a.p95, 0.2);
      EXPECT_LE(a.max, 0.3);
    } else {
      // A bent page comes out level (a 1-bit line's centre steps by half a
      // row where its edges step), and never less level than it went in
      // (where the comb could follow the bent stave at all).
      EXPECT_LT(a.p95, c.one_bit ? 1.0 : 0.5);
      if (!std::isnan(b.p95)) {
        EXPECT_LT(a.p95, b.p95);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Generated, ScalePages, testing::ValuesIn(scale_cases),
                         [](const testing::TestParamInfo<ScaleCase>& i) { return std::string(i.param.name); });
