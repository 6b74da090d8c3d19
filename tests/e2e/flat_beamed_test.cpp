// Flat pages with ledger lines and beams across the lines at 100 to 300 dpi
// are left where they are: the level check reads the stave's own lines, not
// what crosses them.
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

class FlatBeamedPage : public testing::TestWithParam<int> {};

// A flat page whose beams cross the lines (groups, or long runs under steep
// beams) and whose notes stand on ledger lines: the field moves no line of
// any stave by more than 0.3 px.
TEST_P(FlatBeamedPage, NoStaveMoves) {
  const int dpi = GetParam();
  for (bool runs : {false, true}) {
    pagegen::PageParams p;
    p.width = static_cast<int>(4.2 * dpi);
    p.height = static_cast<int>(5.6 * dpi);
    p.staves = 6;
    p.spacing = 0.08 * dpi;
    p.thickness = std::max(1.0, 0.01 * dpi);
    p.beam_runs = runs;  // else beamed groups and heads on ledger lines above and below
    p.seed = static_cast<std::uint32_t>(dpi);
    const pagegen::Page in = pagegen::make_page(p);
    static Page pg;
    static Detection det;
    run_stages(in, pg, det);
    EXPECT_EQ(pg.stave_count, p.staves) << dpi << " dpi";
    double worst = 0.0;
    for (const pagegen::StaveTruth& t : in.staves)
      for (double line : t.lines) {
        const int y = static_cast<int>(std::lround(line));
        for (int x = t.x_left; x <= t.x_right; ++x) worst = std::max(worst, std::fabs(static_cast<double>(pg.zy[y][x])));
      }
    EXPECT_LE(worst, 0.3) << dpi << " dpi" << (runs ? ", beamed runs" : ", notes");
  }
}

INSTANTIATE_TEST_SUITE_P(Resolutions, FlatBeamedPage, testing::Values(100, 150, 200, 300));

}  // namespace
