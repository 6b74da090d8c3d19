// Photo-like generated pages through the whole tool: under a lamp's uneven
// light, a gutter shadow, grey noisy paper, a page inset on a textured table,
// a facing page's strip, and all of them at once, every stave is found (the
// detector reads darkness above the local paper, not one threshold for the
// page) and comes out level.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pagegen/measure.hpp"
#include "pagegen/pagegen.hpp"
#include "straighten_util.hpp"

using namespace stavefix::pagegen;

namespace {

struct PhotoCase {
  const char* name;
  void (*effect)(PageParams&);
};

const PhotoCase photo_cases[] = {
    {"uneven_light", [](PageParams& p) { p.light = 120, p.light_angle = 30.0; }},
    {"spine_shadow", [](PageParams& p) { p.shadow = 0.6, p.shadow_width = 0.15; }},
    {"grey_noisy_paper", [](PageParams& p) { p.paper = 170, p.noise = 9.0; }},
    {"inset_on_a_table",
     [](PageParams& p) {
       p.margin_left = 60, p.margin_top = 50, p.margin_right = 70, p.margin_bottom = 50;
       p.background = 60, p.texture = 25.0;
     }},
    {"facing_page_strip", [](PageParams& p) { p.facing = 40; }},
    {"all_together", [](PageParams& p) { photo_preset(p); }},
};

class PhotoPages : public testing::TestWithParam<PhotoCase> {};

// Count in the tool's "detect N (..)" report.
int detected(const std::string& report) {
  const std::size_t at = report.find("detect ");
  return at == std::string::npos ? -1 : std::atoi(report.c_str() + at + 7);
}

}  // namespace

TEST_P(PhotoPages, EveryStaveFoundAndLevel) {
  const PhotoCase& c = GetParam();
  PageParams p;
  p.width = 1240, p.height = 1754, p.staves = 8, p.spacing = 12, p.thickness = 2;
  p.curl = 20, p.skew_deg = 0.6, p.wave = 2, p.blur = 0.7, p.seed = 23;
  c.effect(p);
  ASSERT_EQ(check_params(p), "");
  const Page page = make_page(p);
  std::string report;
  const std::vector<std::uint8_t> out = e2e::straighten(page, &report);
  EXPECT_EQ(detected(report), static_cast<int>(page.staves.size())) << report;
  const PageLevel before = measure_level(page.grey.data(), page.width, page.height, page);
  const PageLevel after = measure_level(out.data(), page.width, page.height, page);
  std::printf("%-18s before p95 %6.3f | after p95 %.3f max %.3f\n", c.name, before.p95, after.p95, after.max);
  EXPECT_GT(before.p95, 1.0) << "the page was not bent";
  ASSERT_EQ(after.staves.size(), page.staves.size());
  for (std::size_t s = 0; s < after.staves.size(); s++) {
    SCOPED_TRACE("stave " + std::to_string(s));
    EXPECT_LT(after.staves[s].p95, 0.5);
  }
}

INSTANTIATE_TEST_SUITE_P(Generated, PhotoPages, testing::ValuesIn(photo_cases),
                         [](const testing::TestParamInfo<PhotoCase>& i) { return std::string(i.param.name); });
