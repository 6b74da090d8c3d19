// Tests of the page generator: the truth agrees with the drawn lines, pages
// are reproducible, parameters are checked, truth files and BMP files round-trip.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "bmp/bmp.hpp"
#include "core/page.hpp"
#include "pagegen/measure.hpp"
#include "pagegen/pagegen.hpp"

namespace stavefix::pagegen {
namespace {

// A small page with staves only, so every column shows bare staff lines.
PageParams bare_page() {
  PageParams p;
  p.width = 620;
  p.height = 876;
  p.staves = 4;
  p.spacing = 11.0;
  p.thickness = 2.0;
  p.notes = false;
  p.text = false;
  return p;
}

// Darkness-weighted centroid of the rows within half a spacing of row y in column x.
double centroid(const Page& pg, int x, double y, double spacing, int paper) {
  double m = 0, my = 0;
  for (int r = static_cast<int>(std::ceil(y - 0.45 * spacing)); r <= static_cast<int>(std::floor(y + 0.45 * spacing)); ++r) {
    double d = paper - pg.grey[static_cast<size_t>(r) * pg.width + x];
    m += d;
    my += d * r;
  }
  return my / m;
}

std::string temp_path(const std::string& name) { return ::testing::TempDir() + "pagegen_" + name; }

struct BendCase {
  const char* name;
  double curl, skew, spine, wave, blur;
};

class TruthAgreesWithPage : public ::testing::TestWithParam<BendCase> {};

// Each staff line is found where the truth puts it: at the middle column line by
// line, elsewhere through the stave centre (the mean of the five line centroids).
TEST_P(TruthAgreesWithPage, LineCentroidsMatchTruth) {
  const BendCase& c = GetParam();
  PageParams p = bare_page();
  p.curl = c.curl;
  p.skew_deg = c.skew;
  p.spine = c.spine;
  p.wave = c.wave;
  p.blur = c.blur;
  Page pg = make_page(p);
  ASSERT_EQ(pg.staves.size(), 4u);
  const int mid = p.width / 2;
  double worst = 0.0;
  int checked = 0;
  for (const StaveTruth& st : pg.staves) {
    for (int k = 0; k < 5; ++k) {
      EXPECT_NEAR(centroid(pg, mid, st.lines[k], st.spacing, p.paper), st.lines[k], 0.05) << c.name;
      EXPECT_DOUBLE_EQ(st.centre[mid], (st.lines[0] + st.lines[1] + st.lines[2] + st.lines[3] + st.lines[4]) / 5.0);
    }
    for (int x = st.x_left + 3; x <= st.x_right - 3; x += 7) {
      // Each line sits a whole number of spacings from the centre (within the bend's stretch).
      double sum = 0.0;
      for (int k = 0; k < 5; ++k) sum += centroid(pg, x, st.centre[x] + (k - 2) * st.spacing, st.spacing, p.paper);
      double err = std::fabs(sum / 5.0 - st.centre[x]);
      worst = std::max(worst, err);
      ++checked;
    }
    EXPECT_TRUE(std::isnan(st.centre[st.x_left - 1]));
    EXPECT_TRUE(std::isnan(st.centre[st.x_right + 1]));
  }
  EXPECT_GT(checked, 200);
  EXPECT_LT(worst, 0.1) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Bends, TruthAgreesWithPage,
                         ::testing::Values(BendCase{"level", 0, 0, 0, 0, 0}, BendCase{"skew", 0, 1.0, 0, 0, 0},
                                           BendCase{"curl_wave", 9, 0, 0, 2.5, 0},
                                           BendCase{"all_blurred", 8, -0.7, 10, 2, 0.8}),
                         [](const auto& i) { return std::string(i.param.name); });

// The truth of a skewed page follows the skew's closed form, independent of the renderer.
TEST(Generator, SkewTruthIsTangentTimesDistanceFromMiddle) {
  PageParams p = bare_page();
  p.skew_deg = 1.0;
  Page pg = make_page(p);
  const double t = std::tan(1.0 * 3.141592653589793 / 180.0);
  for (const StaveTruth& st : pg.staves) {
    double level = st.centre[p.width / 2];
    for (int x : {st.x_left, 100, 400, st.x_right}) EXPECT_NEAR(st.centre[x], level + t * (x - p.width / 2), 1e-9);
  }
}

// Layout as promised: top to bottom, even lines, room between systems, indent and short last stave.
TEST(Generator, LayoutKeepsItsPromises) {
  PageParams p = bare_page();
  p.staves = 6;
  p.spacing = 8.5;
  p.short_last = true;
  p.braces = true;
  p.notes = true;
  p.text = true;
  Page pg = make_page(p);
  ASSERT_EQ(pg.staves.size(), 6u);
  for (size_t s = 0; s < pg.staves.size(); ++s) {
    const StaveTruth& st = pg.staves[s];
    EXPECT_DOUBLE_EQ(st.spacing, 8.5);
    for (int k = 1; k < 5; ++k) EXPECT_NEAR(st.lines[k] - st.lines[k - 1], 8.5, 1e-9);
    EXPECT_GE(st.x_left, 0);
    EXPECT_LT(st.x_right, p.width);
    EXPECT_GT(st.x_right, p.width / 2);
    if (s > 0) {
      EXPECT_GE(st.lines[0] - pg.staves[s - 1].lines[4], 6 * 8.5);
    }
  }
  EXPECT_GT(pg.staves[0].x_left, pg.staves[1].x_left);
  EXPECT_LT(pg.staves[5].x_right, pg.staves[4].x_right);
}

// A seed gives one page; another seed another page.
TEST(Generator, SameSeedSamePageOtherSeedOtherPage) {
  PageParams p = bare_page();
  p.notes = p.text = p.gaps = true;
  p.noise = 5;
  p.curl = 4;
  Page a = make_page(p), b = make_page(p);
  EXPECT_EQ(a.grey, b.grey);
  ASSERT_EQ(a.staves.size(), b.staves.size());
  for (size_t s = 0; s < a.staves.size(); ++s) EXPECT_EQ(a.staves[s].lines[2], b.staves[s].lines[2]);
  p.seed = 2;
  Page c = make_page(p);
  EXPECT_NE(a.grey, c.grey);
}

// Clutter draws ink but never moves the staves.
TEST(Generator, ClutterLeavesStavesInPlace) {
  PageParams p = bare_page();
  Page bare = make_page(p);
  p.notes = p.text = p.gaps = p.braces = true;
  Page busy = make_page(p);
  ASSERT_EQ(bare.staves.size(), busy.staves.size());
  for (size_t s = 0; s < bare.staves.size(); ++s) EXPECT_EQ(bare.staves[s].lines[0], busy.staves[s].lines[0]);
  long ink_bare = 0, ink_busy = 0;
  for (size_t i = 0; i < bare.grey.size(); ++i) {
    ink_bare += bare.grey[i] < 128;
    ink_busy += busy.grey[i] < 128;
  }
  EXPECT_GT(ink_busy, ink_bare * 3 / 2);
}

// Parameters outside the drawable range are refused with a reason.
TEST(Generator, BadParametersAreRefused) {
  struct Bad {
    const char* what;
    void (*set)(PageParams&);
  };
  const Bad cases[] = {
      {"width", [](PageParams& p) { p.width = 10; }},
      {"too wide", [](PageParams& p) { p.width = stavefix::LINEPIX + 1; }},
      {"too tall", [](PageParams& p) { p.height = 1000; }},
      {"no staves", [](PageParams& p) { p.staves = 0; }},
      {"61 staves", [](PageParams& p) { p.staves = 61; }},
      {"crowded", [](PageParams& p) { p.staves = 12; }},
      {"spacing small", [](PageParams& p) { p.spacing = 5.9; }},
      {"spacing large", [](PageParams& p) { p.spacing = 61; }},
      {"thin", [](PageParams& p) { p.thickness = 0.5; }},
      {"thick", [](PageParams& p) { p.thickness = 8.5, p.spacing = 20, p.staves = 3; }},
      {"thick for its spacing", [](PageParams& p) { p.thickness = 5.5; }},
      {"nan curl", [](PageParams& p) { p.curl = std::nan(""); }},
      {"skew", [](PageParams& p) { p.skew_deg = 20; }},
      {"blur", [](PageParams& p) { p.blur = -1; }},
      {"ink", [](PageParams& p) { p.ink = 255; }},
  };
  for (const Bad& b : cases) {
    PageParams p = bare_page();
    b.set(p);
    EXPECT_NE(check_params(p), "") << b.what;
    EXPECT_THROW(make_page(p), std::invalid_argument) << b.what;
  }
  EXPECT_EQ(check_params(bare_page()), "");
  PageParams a4;
  a4.width = 2480;
  a4.height = 3508;
  a4.staves = 23;
  a4.spacing = 13;
  EXPECT_EQ(check_params(a4), "");
}

// Truth files read back to the same doubles, NaN as NaN.
TEST(TruthFile, RoundTrips) {
  PageParams p = bare_page();
  p.curl = 7.3;
  p.skew_deg = 0.3;
  p.short_last = true;
  Page pg = make_page(p), back;
  std::string path = temp_path("truth.json");
  ASSERT_TRUE(save_truth(pg, path));
  ASSERT_TRUE(load_truth(path, back));
  EXPECT_EQ(back.width, pg.width);
  EXPECT_EQ(back.height, pg.height);
  ASSERT_EQ(back.staves.size(), pg.staves.size());
  for (size_t s = 0; s < pg.staves.size(); ++s) {
    const StaveTruth &a = pg.staves[s], &b = back.staves[s];
    for (int k = 0; k < 5; ++k) EXPECT_EQ(a.lines[k], b.lines[k]);
    EXPECT_EQ(a.x_left, b.x_left);
    EXPECT_EQ(a.x_right, b.x_right);
    EXPECT_EQ(a.spacing, b.spacing);
    ASSERT_EQ(a.centre.size(), b.centre.size());
    for (size_t x = 0; x < a.centre.size(); ++x) {
      if (std::isnan(a.centre[x])) {
        EXPECT_TRUE(std::isnan(b.centre[x]));
      } else {
        EXPECT_EQ(a.centre[x], b.centre[x]);
      }
    }
  }
  std::remove(path.c_str());
}

// A truth without centre arrays (a level page) is level over its extent; broken files are refused.
TEST(TruthFile, LevelTruthAndBrokenFiles) {
  std::string path = temp_path("level.json");
  {
    std::ofstream f(path);
    f << "{\"width\": 40, \"height\": 50, \"note\": \"x\", \"staves\": [ {\"lines\": [10, 12, 14, 16, 18.5],"
         " \"x_left\": 5, \"x_right\": 30, \"spacing\": 2.125} ]}";
  }
  Page pg;
  ASSERT_TRUE(load_truth(path, pg));
  ASSERT_EQ(pg.staves.size(), 1u);
  EXPECT_DOUBLE_EQ(pg.staves[0].centre[5], 14.1);
  EXPECT_DOUBLE_EQ(pg.staves[0].centre[30], 14.1);
  EXPECT_TRUE(std::isnan(pg.staves[0].centre[4]));
  EXPECT_TRUE(std::isnan(pg.staves[0].centre[31]));
  const char* broken[] = {
      "",
      "{\"width\": 40, \"height\": 50, \"staves\": [",
      "{\"width\": 40, \"height\": 50, \"staves\": [ {\"lines\": [1, 2, 3, 4], \"x_left\": 5, \"x_right\": 30, \"spacing\": 1} ]}",
      "{\"width\": 40, \"height\": 50, \"staves\": [ {\"lines\": [1, 2, 3, 4, 5], \"x_left\": 5, \"x_right\": 40, \"spacing\": 1} ]}",
      "{\"width\": 40, \"height\": 50, \"staves\": [ {\"lines\": [1, 2, 3, 4, 5], \"x_left\": 5, \"x_right\": 30, \"spacing\": 1, \"centre\": [1]} ]}",
      "{\"width\": 40, \"height\": 50} trailing",
  };
  for (const char* text : broken) {
    {
      std::ofstream f(path);
      f << text;
    }
    EXPECT_FALSE(load_truth(path, pg)) << text;
  }
  EXPECT_FALSE(load_truth(temp_path("missing.json"), pg));
  std::remove(path.c_str());
}

// The shared engraved pages' truth files load with their staves level.
TEST(TruthFile, SharedPagesLoad) {
  Page pg;
  ASSERT_TRUE(load_truth(std::string(SHARED_PAGES) + "/engraved-piano-150dpi.json", pg));
  EXPECT_EQ(pg.width, 1240);
  ASSERT_GT(pg.staves.size(), 4u);
  EXPECT_NEAR(pg.staves[0].lines[0], 211.789, 1e-9);
  EXPECT_EQ(pg.staves[0].centre[pg.width / 2], pg.staves[0].centre[pg.staves[0].x_left]);
}

// 8- and 24-bit files come back through the reader pixel for pixel; 1-bit files as black and white.
TEST(PageFile, RoundTripsThroughReader) {
  PageParams p = bare_page();
  p.notes = true;
  p.blur = 0.7;
  p.noise = 4;
  p.paper = 240;  // the ink stays 0, so the reader does not stretch the page
  Page pg = make_page(p);
  for (int bits : {1, 8, 24}) {
    std::string path = temp_path("page" + std::to_string(bits) + ".bmp");
    ASSERT_TRUE(write_page_bmp(pg, path, bits)) << bits;
    Page back;
    ASSERT_TRUE(read_page_bmp(path, back)) << bits;
    EXPECT_EQ(back.width, pg.width);
    EXPECT_EQ(back.height, pg.height);
    ASSERT_EQ(back.grey.size(), pg.grey.size());
    size_t wrong = 0;
    for (size_t i = 0; i < pg.grey.size(); ++i) {
      std::uint8_t want = bits == 1 ? (pg.grey[i] >= 128 ? 255 : 0) : pg.grey[i];
      wrong += back.grey[i] != want;
    }
    EXPECT_EQ(wrong, 0u) << bits;
    std::remove(path.c_str());
  }
  EXPECT_FALSE(write_page_bmp(pg, temp_path("page.bmp"), 4));
  EXPECT_FALSE(write_page_bmp(pg, "/nonexistent-dir/page.bmp", 1));
}

// Runs a command line and returns its exit status.
int run(const std::string& cmd) {
  int r = std::system((cmd + " >/dev/null 2>&1").c_str());
  return WIFEXITED(r) ? WEXITSTATUS(r) : -1;
}

// The command line: help, bad values with status 2, a page and its truth on success.
TEST(MakePageCommand, StatusesAndFiles) {
  const std::string exe = MAKE_PAGE_EXE;
  std::string bmp = temp_path("cli.bmp"), json = temp_path("cli.json");
  EXPECT_EQ(run(exe + " --help"), 0);
  const char* bad[] = {"",
                       " OUT --staves 0",
                       " OUT --spacing abc",
                       " OUT --bits 4",
                       " OUT --width 620 --height 2000",
                       " OUT --blur",
                       " OUT --frobnicate 3",
                       " OUT OUT2"};
  for (const char* b : bad) {
    std::string args = b;
    size_t at = args.find("OUT");
    if (at != std::string::npos) args.replace(at, 3, bmp);
    EXPECT_EQ(run(exe + args), 2) << b;
  }
  ASSERT_EQ(run(exe + " " + bmp + " --truth " + json +
                " --width 620 --height 876 --staves 3 --spacing 10 --skew 0.5 --curl 5 --blur 0.6 --noise 3 --bits 24 --seed 7"),
            0);
  Page pg, truth;
  ASSERT_TRUE(read_page_bmp(bmp, pg));
  ASSERT_TRUE(load_truth(json, truth));
  EXPECT_EQ(pg.width, 620);
  EXPECT_EQ(pg.height, 876);
  EXPECT_EQ(truth.staves.size(), 3u);
  EXPECT_EQ(truth.staves[1].spacing, 10.0);
  std::remove(bmp.c_str());
  std::remove(json.c_str());
}

}  // namespace
}  // namespace stavefix::pagegen
