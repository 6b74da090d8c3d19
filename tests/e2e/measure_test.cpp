// Tests of the level measurement against generated pages whose bend is known:
// level pages measure level, bent pages measure their bend, clutter is skipped.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "pagegen/measure.hpp"
#include "pagegen/pagegen.hpp"

namespace stavefix::pagegen {
namespace {

PageParams small_page() {
  PageParams p;
  p.width = 620;
  p.height = 876;
  p.staves = 4;
  p.spacing = 10.0;
  p.thickness = 2.0;
  return p;
}

// Largest |measured - truth| over the measured columns, and how many there were.
double worst_against_truth(const Page& pg, const PageLevel& lv, int& columns) {
  double worst = 0.0;
  columns = 0;
  for (size_t s = 0; s < pg.staves.size(); ++s)
    for (int x = 0; x < pg.width; ++x) {
      double m = lv.staves[s].centre[x];
      if (std::isnan(m)) continue;
      worst = std::max(worst, std::fabs(m - pg.staves[s].centre[x]));
      ++columns;
    }
  return worst;
}

// Largest |truth centre - truth level| over the columns the measurement visits.
double truth_max(const Page& pg) {
  double mx = 0.0;
  for (const StaveTruth& st : pg.staves)
    for (int x = st.x_left + 10; x <= st.x_right - 10; ++x) mx = std::max(mx, std::fabs(st.centre[x] - st.centre[pg.width / 2]));
  return mx;
}

// Columns that a stave could offer (its extent less the skipped ends).
int offered(const Page& pg) {
  int n = 0;
  for (const StaveTruth& st : pg.staves) n += st.x_right - st.x_left + 1 - 20;
  return n;
}

// A level page with all its clutter, blur and noise measures level.
TEST(Measure, LevelPageIsLevel) {
  PageParams p = small_page();
  p.braces = p.gaps = true;
  p.blur = 0.8;
  p.noise = 6;
  p.paper = 235;
  p.ink = 25;
  Page pg = make_page(p);
  PageLevel lv = measure_level(pg.grey.data(), pg.width, pg.height, pg);
  ASSERT_EQ(lv.staves.size(), pg.staves.size());
  EXPECT_LT(lv.rms, 0.04);
  EXPECT_LT(lv.max, 0.2);
  EXPECT_GT(lv.columns, offered(pg) / 2);
  for (const StaveLevel& st : lv.staves) EXPECT_GT(st.columns, 0);
}

struct BentCase {
  const char* name;
  bool clutter;
  double curl, skew, spine, wave, blur, noise;
  double tol;  // largest error in one column: noise sets the floor
};

class MeasuresKnownBend : public ::testing::TestWithParam<BentCase> {};

// On a bent page the measured centre follows the truth centre column by column.
TEST_P(MeasuresKnownBend, CentreFollowsTruth) {
  const BentCase& c = GetParam();
  PageParams p = small_page();
  p.notes = p.text = c.clutter;
  p.curl = c.curl;
  p.skew_deg = c.skew;
  p.spine = c.spine;
  p.wave = c.wave;
  p.blur = c.blur;
  p.noise = c.noise;
  Page pg = make_page(p);
  PageLevel lv = measure_level(pg.grey.data(), pg.width, pg.height, pg);
  int columns = 0;
  double worst = worst_against_truth(pg, lv, columns);
  EXPECT_LT(worst, c.tol) << c.name;
  EXPECT_GT(columns, offered(pg) * (c.clutter ? 1 : 3) / 4) << c.name;
  // The deviation from level is the bend itself, not a measuring artefact.
  EXPECT_GT(lv.max, 1.0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Bends, MeasuresKnownBend,
                         ::testing::Values(BentCase{"skew", false, 0, 1.0, 0, 0, 0, 0, 0.1},
                                           BentCase{"skew_clutter", true, 0, 1.0, 0, 0, 0.7, 0, 0.1},
                                           BentCase{"curl_spine_wave", false, 12, 0, 10, 3, 0.6, 0, 0.1},
                                           BentCase{"everything_noisy", true, 10, -0.6, 8, 2, 0.9, 6, 0.2}),
                         [](const auto& i) { return std::string(i.param.name); });

// A one-degree skew deviates by tan(1 degree) times the distance from the middle column.
TEST(Measure, SkewDeviationIsTangentOfAngle) {
  PageParams p = small_page();
  p.notes = p.text = false;
  p.skew_deg = 1.0;
  Page pg = make_page(p);
  PageLevel lv = measure_level(pg.grey.data(), pg.width, pg.height, pg);
  const double t = std::tan(3.141592653589793 / 180.0);
  for (size_t s = 0; s < lv.staves.size(); ++s) {
    const StaveLevel& st = lv.staves[s];
    int xl = pg.staves[s].x_left, xr = pg.staves[s].x_right;
    for (int x : {xl + 10, xl + 60, 300, 450, xr - 10}) {
      ASSERT_FALSE(std::isnan(st.centre[x])) << x;
      EXPECT_NEAR(st.centre[x] - st.level, t * (x - p.width / 2), 0.1) << x;
    }
  }
  EXPECT_NEAR(lv.max, truth_max(pg), 0.1);
}

// Columns hidden under a black bar, or where the staff lines were erased, are not measured.
TEST(Measure, HiddenColumnsAreSkipped) {
  PageParams p = small_page();
  p.notes = p.text = false;
  Page pg = make_page(p);
  for (int y = 0; y < pg.height; ++y)
    for (int x = 300; x < 306; ++x) pg.grey[static_cast<size_t>(y) * pg.width + x] = 0;
  for (int y = 0; y < pg.height; ++y)
    for (int x = 400; x < 404; ++x) pg.grey[static_cast<size_t>(y) * pg.width + x] = 255;
  PageLevel lv = measure_level(pg.grey.data(), pg.width, pg.height, pg);
  for (const StaveLevel& st : lv.staves) {
    for (int x = 300; x < 306; ++x) EXPECT_TRUE(std::isnan(st.centre[x])) << x;
    for (int x = 400; x < 404; ++x) EXPECT_TRUE(std::isnan(st.centre[x])) << x;
    EXPECT_FALSE(std::isnan(st.centre[350]));
    EXPECT_LT(st.max, 0.05);
  }
}

// One staff line moved by a pixel in some columns: the comb misfits and those columns are dropped.
TEST(Measure, DisagreeingLineIsRejected) {
  PageParams p = small_page();
  p.notes = p.text = false;
  Page pg = make_page(p);
  const StaveTruth& st = pg.staves[1];
  int top = static_cast<int>(std::floor(st.lines[0] - 3)), bottom = static_cast<int>(std::ceil(st.lines[0] + 3));
  for (int x = 200; x < 220; ++x)
    for (int y = bottom; y > top; --y)  // shift the top line down one row
      pg.grey[static_cast<size_t>(y) * pg.width + x] = pg.grey[static_cast<size_t>(y - 1) * pg.width + x];
  PageLevel lv = measure_level(pg.grey.data(), pg.width, pg.height, pg);
  // The measurement averages two columns either side, so the shift is whole from 202 to 217.
  for (int x = 202; x < 218; ++x) EXPECT_TRUE(std::isnan(lv.staves[1].centre[x])) << x;
  EXPECT_FALSE(std::isnan(lv.staves[1].centre[250]));
  EXPECT_FALSE(std::isnan(lv.staves[0].centre[210]));
}

// Runs a command line, returning its exit status and its standard output.
int run(const std::string& cmd, std::string& out) {
  out.clear();
  std::FILE* f = popen((cmd + " 2>/dev/null").c_str(), "r");
  if (!f) return -1;
  char buf[512];
  while (std::fgets(buf, sizeof buf, f)) out += buf;
  int r = pclose(f);
  return WIFEXITED(r) ? WEXITSTATUS(r) : -1;
}

// The command line prints a line per stave and the summary; unreadable input is status 1.
TEST(MeasurePageCommand, ReportsAndFails) {
  const std::string exe = MEASURE_PAGE_EXE;
  std::string bmp = ::testing::TempDir() + "measure_cli.bmp", json = ::testing::TempDir() + "measure_cli.json";
  PageParams p = small_page();
  p.skew_deg = 0.5;
  Page pg = make_page(p);
  ASSERT_TRUE(write_page_bmp(pg, bmp, 8));
  ASSERT_TRUE(save_truth(pg, json));
  std::string out;
  ASSERT_EQ(run(exe + " " + bmp + " " + json, out), 0);
  EXPECT_EQ(out.find("stave 0: "), 0u) << out;
  EXPECT_NE(out.find("stave 3: "), std::string::npos) << out;
  size_t at = out.find("all staves: rms ");
  ASSERT_NE(at, std::string::npos) << out;
  double rms = 0, p95 = 0, mx = 0;
  ASSERT_EQ(std::sscanf(out.c_str() + at, "all staves: rms %lf p95 %lf max %lf", &rms, &p95, &mx), 3);
  EXPECT_NEAR(mx, truth_max(pg), 0.2);
  EXPECT_LE(rms, p95);
  EXPECT_LE(p95, mx);
  EXPECT_EQ(run(exe + " " + bmp + ".missing " + json, out), 1);
  EXPECT_EQ(run(exe + " " + bmp + " " + json + ".missing", out), 1);
  EXPECT_EQ(run(exe + " " + json + " " + json, out), 1);
  EXPECT_EQ(run(exe + " " + bmp, out), 1);
  std::remove(bmp.c_str());
  std::remove(json.c_str());
}

}  // namespace
}  // namespace stavefix::pagegen
