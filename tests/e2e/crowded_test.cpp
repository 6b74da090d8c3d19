// Staves with much on and about their lines (chords on ledger lines above
// them under double beams, a double bar and time signature in mid-stave), in
// a shadow band across the page, or with every line doubled by camera shake,
// are found once each and followed along their whole length.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "core/page.hpp"
#include "pipeline/pipeline.hpp"
#include "pagegen/pagegen.hpp"
#include "straighten_util.hpp"

namespace {

using namespace stavefix;

using e2e::run_stages;

struct Crowd {
  const char* name;
  bool crowd, mid_change, photo;
  double band = 0.0;   // share of the light a band across the middle of the page loses
  double shake = 0.0;  // rows between each stroke and its shaken copy
};

class CrowdedStaves : public testing::TestWithParam<Crowd> {};

// Each stave of the truth meets exactly one stave found within a spacing of
// its centre at the middle column, and that stave reaches over 90% of it.
TEST_P(CrowdedStaves, EveryStaveFoundOnceAlongItsLength) {
  pagegen::PageParams p;
  p.width = 1000;
  p.height = 1300;
  p.staves = 8;
  p.spacing = 11;
  p.thickness = 1.8;
  p.crowd = GetParam().crowd;
  p.mid_change = GetParam().mid_change;
  p.band = GetParam().band;
  p.shake = GetParam().shake;
  if (GetParam().photo) pagegen::photo_preset(p);
  const pagegen::Page in = pagegen::make_page(p);
  static Page pg;
  static Detection det;
  run_stages(in, pg, det);
  EXPECT_EQ(pg.stave_count, static_cast<int>(in.staves.size()));
  const int mid = in.width / 2;
  for (const pagegen::StaveTruth& t : in.staves) {
    const double centre = 0.5 * (t.lines[0] + t.lines[4]);
    int found = 0;
    for (int s = 0; s < pg.stave_count; ++s) {
      const double y = pg.smooth_centre[s][mid];
      if (!std::isfinite(y) || std::fabs(y - centre) > t.spacing) continue;
      ++found;
      const int over = std::min(pg.xr[static_cast<std::size_t>(s)], t.x_right) -
                       std::max(pg.xl[static_cast<std::size_t>(s)], t.x_left);
      EXPECT_GT(over, 0.9 * (t.x_right - t.x_left)) << "stave at row " << centre;
    }
    EXPECT_EQ(found, 1) << "stave at row " << centre;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CrowdedStaves,
                         testing::Values(Crowd{"chords", true, false, false}, Crowd{"chords_photo", true, false, true},
                                         Crowd{"mid_change", false, true, false},
                                         Crowd{"mid_change_chords", true, true, false},
                                         // Staves on the band's slopes and in its core.
                                         Crowd{"band_half", false, false, false, 0.5},
                                         Crowd{"band_dark", false, false, false, 0.85},
                                         Crowd{"band_photo", false, false, true, 0.6},
                                         // Copies a third of a space and two thirds of one below.
                                         Crowd{"shake_near", false, false, false, 0.0, 4.0},
                                         Crowd{"shake_far", false, false, false, 0.0, 7.0},
                                         Crowd{"shake_chords_photo", true, false, true, 0.0, 4.0}),
                         [](const testing::TestParamInfo<Crowd>& i) { return std::string(i.param.name); });

}  // namespace
