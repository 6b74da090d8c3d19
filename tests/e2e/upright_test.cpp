// --upright on generated pages that are turned or seen in perspective: the
// generator's bar lines, carried through the field the tool built, stand
// within 0.3 degrees of vertical, and the staves come out as level as
// without it. A level page keeps its bytes; any thread count gives the same.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bmp/bmp.hpp"
#include "core/page.hpp"
#include "pipeline/pipeline.hpp"
#include "pagegen/measure.hpp"
#include "pagegen/pagegen.hpp"
#include "tool_run.hpp"

using namespace stavefix;

namespace {

constexpr double PI = 3.141592653589793;

// The output of one run and the field that made it.
struct Straightened {
  std::vector<std::uint8_t> out;
  std::vector<float> zx, zy;  // W x H
};

/// straightened: the page through an 8-bit file, the reader and the
/// pipeline, as the tool runs it, with or without --upright.
Straightened straightened(const pagegen::Page& in, bool upright) {
  static Page pg;
  static Detection det;
  const std::string path = testing::TempDir() + "upright_in_" + std::to_string(getpid()) + ".bmp";
  Straightened r;
  const int W = in.width, H = in.height;
  testing::internal::CaptureStderr();
  int w = 0, h = 0;
  EXPECT_TRUE(pagegen::write_page_bmp(in, path, 8));
  EXPECT_GE(read_bmp(path.c_str(), pg, &w, &h, 0), 0);
  Tilts t;
  t.upright = upright;
  const bool done = straighten_page(pg, det, W, H, t).run == PageRun::done;
  const std::string err = testing::internal::GetCapturedStderr();
  std::remove(path.c_str());
  EXPECT_TRUE(done) << err;
  if (!done) return r;
  r.out.resize(static_cast<std::size_t>(W) * H);
  r.zx.resize(r.out.size());
  r.zy.resize(r.out.size());
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      const std::size_t i = static_cast<std::size_t>(y) * W + x;
      r.out[i] = pg.image[y][pg.image.channels * x];
      r.zx[i] = pg.zx[y][x];
      r.zy[i] = pg.zy[y][x];
    }
  return r;
}

/// at: plane p (W x H) between pixel centres at (x, y).
double at(const std::vector<float>& p, int W, int H, double x, double y) {
  x = std::clamp(x, 0.0, W - 1.0);
  y = std::clamp(y, 0.0, H - 1.0);
  const int x0 = std::min(static_cast<int>(x), W - 2), y0 = std::min(static_cast<int>(y), H - 2);
  const double fx = x - x0, fy = y - y0;
  auto v = [&](int xx, int yy) { return static_cast<double>(p[static_cast<std::size_t>(yy) * W + xx]); };
  return (1 - fy) * ((1 - fx) * v(x0, y0) + fx * v(x0 + 1, y0)) + fy * ((1 - fx) * v(x0, y0 + 1) + fx * v(x0 + 1, y0 + 1));
}

/// lean_degrees: a vertical from (x0, y0) to (x1, y1), in degrees from
/// upright (positive: its bottom to the right).
double lean_degrees(double x0, double y0, double x1, double y1) {
  return std::atan2(x1 - x0, y1 - y0) * 180.0 / PI;
}

// Leans of the page's bar lines on the page as drawn and where the field
// moves their ends.
struct Leans {
  std::vector<double> before, after;
};

Leans bar_leans(const pagegen::Page& page, const Straightened& r) {
  Leans l;
  const int W = page.width, H = page.height;
  for (const pagegen::StaveTruth& st : page.staves)
    for (const pagegen::Vertical& b : st.bars) {
      l.before.push_back(lean_degrees(b.x0, b.y0, b.x1, b.y1));
      const double X0 = b.x0 + at(r.zx, W, H, b.x0, b.y0), Y0 = b.y0 + at(r.zy, W, H, b.x0, b.y0);
      const double X1 = b.x1 + at(r.zx, W, H, b.x1, b.y1), Y1 = b.y1 + at(r.zy, W, H, b.x1, b.y1);
      l.after.push_back(lean_degrees(X0, Y0, X1, Y1));
    }
  return l;
}

double worst(const std::vector<double>& v) {
  double w = 0.0;
  for (double d : v) w = std::max(w, std::fabs(d));
  return w;
}

double mean(const std::vector<double>& v) {
  double s = 0.0;
  for (double d : v) s += d;
  return v.empty() ? 0.0 : s / v.size();
}

double median_abs(std::vector<double> v) {
  for (double& d : v) d = std::fabs(d);
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

struct LeanCase {
  const char* name;
  void (*set)(pagegen::PageParams&);
  double before_min = 1.0;  // degrees the page's bar lines lean at worst as drawn, at least
  double after_max = 0.3;   // and after the field, at most
};

const LeanCase lean_cases[] = {
    {"turned_3", [](pagegen::PageParams& p) { p.turn_deg = 3.0; }},
    // A small turn stands out from the measure's spread: it is taken out,
    // not left as a level page's.
    {"turned_half_degree", [](pagegen::PageParams& p) { p.turn_deg = 0.5; }, 0.45, 0.15},
    {"turned_half_degree_curled", [](pagegen::PageParams& p) { p.turn_deg = -0.5, p.curl = 15.0, p.wave = 2.0; },
     0.45, 0.15},
    {"turned_minus_3", [](pagegen::PageParams& p) { p.turn_deg = -3.0; }},
    {"turned_and_curled", [](pagegen::PageParams& p) { p.turn_deg = 2.0, p.curl = 20.0, p.wave = 2.0; }},
    {"perspective_3", [](pagegen::PageParams& p) { p.perspective_deg = 3.0; }},
    {"perspective_minus_2_5_skewed", [](pagegen::PageParams& p) { p.perspective_deg = -2.5, p.skew_deg = 0.5; }},
    {"turned_in_perspective_photo",
     [](pagegen::PageParams& p) {
       p.turn_deg = -1.5, p.perspective_deg = 2.0, p.curl = 15.0;
       pagegen::photo_preset(p);
     }},
};

class UprightPages : public testing::TestWithParam<LeanCase> {};

}  // namespace

TEST_P(UprightPages, BarLinesStandUprightAndStavesStayLevel) {
  pagegen::PageParams p;
  p.width = 1240, p.height = 1754, p.staves = 8, p.spacing = 12, p.thickness = 2;
  p.blur = 0.7, p.noise = 4, p.seed = 31;
  GetParam().set(p);
  ASSERT_EQ(pagegen::check_params(p), "");
  const pagegen::Page page = pagegen::make_page(p);
  const Straightened plain = straightened(page, false);
  const Straightened upright = straightened(page, true);
  ASSERT_FALSE(upright.out.empty());
  ASSERT_FALSE(plain.out.empty());
  const Leans l = bar_leans(page, upright);
  ASSERT_GT(l.before.size(), 20u);
  const pagegen::PageLevel level_plain = pagegen::measure_level(plain.out.data(), p.width, p.height, page);
  const pagegen::PageLevel level_upright = pagegen::measure_level(upright.out.data(), p.width, p.height, page);
  std::printf("%-30s bars %zu lean before median %.2f worst %.2f | after median %.3f worst %.3f mean %+.3f | "
              "level p95 %.3f -> %.3f\n",
              GetParam().name, l.before.size(), median_abs(l.before), worst(l.before), median_abs(l.after),
              worst(l.after), mean(l.after), level_plain.p95, level_upright.p95);
  EXPECT_GT(worst(l.before), GetParam().before_min) << "the page did not lean";
  EXPECT_LT(worst(l.after), GetParam().after_max);
  ASSERT_EQ(level_upright.staves.size(), page.staves.size());
  EXPECT_LE(level_upright.p95, level_plain.p95 + 0.1);
  for (std::size_t s = 0; s < level_upright.staves.size(); s++) {
    SCOPED_TRACE("stave " + std::to_string(s));
    // The staves move sideways by the shear: the truth's columns lose at most that much.
    EXPECT_GT(level_upright.staves[s].columns, 3 * level_plain.staves[s].columns / 4);
    EXPECT_LT(level_upright.staves[s].p95, 0.5);
  }
}

INSTANTIATE_TEST_SUITE_P(Generated, UprightPages, testing::ValuesIn(lean_cases),
                         [](const testing::TestParamInfo<LeanCase>& i) { return std::string(i.param.name); });

namespace {

std::vector<char> bytes(const std::filesystem::path& f) {
  std::ifstream in(f, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// A page that stands upright already comes out with the same bytes with
// --upright as without: the engraved pages and generated pages that are
// bent but not turned, one of them a photo.
TEST(Upright, LevelPagesKeepTheirBytes) {
  const std::filesystem::path dir = testtool::scratch("upright_level");
  pagegen::PageParams p;
  p.curl = 18, p.skew_deg = 0.8, p.wave = 2, p.blur = 0.7, p.noise = 6, p.seed = 5;
  ASSERT_TRUE(pagegen::write_page_bmp(pagegen::make_page(p), (dir / "bent.bmp").string(), 8));
  // A photo of a level page: uneven light, sensor noise, a bow, a page that
  // runs into the gutter.
  pagegen::PageParams q;
  q.curl = 15, q.wave = 2, q.blur = 0.8, q.seed = 12;
  pagegen::photo_preset(q);
  ASSERT_TRUE(pagegen::write_page_bmp(pagegen::make_page(q), (dir / "photo.bmp").string(), 8));
  const std::string pages[] = {std::string(TEST_PAGES) + "/engraved-piano-150dpi.bmp",
                               std::string(TEST_PAGES) + "/engraved-song-150dpi.bmp", (dir / "bent.bmp").string(),
                               (dir / "photo.bmp").string()};
  for (const std::string& in : pages) {
    SCOPED_TRACE(in);
    const std::string a = (dir / "plain.png").string(), b = (dir / "upright.png").string();
    const testtool::Outcome plain = testtool::run_tool({in, a});
    const testtool::Outcome upright = testtool::run_tool({"--upright", in, b});
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(upright.status, 0) << upright.err;
    EXPECT_EQ(bytes(a), bytes(b));
  }
  std::filesystem::remove_all(dir);
}

// The measure and the shear run on threads: one thread and two give the
// same bytes on a turned page, and the page is changed.
TEST(Upright, SameBytesOnAnyThreadCount) {
  const std::filesystem::path dir = testtool::scratch("upright_threads");
  pagegen::PageParams p;
  p.turn_deg = 2.5, p.perspective_deg = 1.5, p.blur = 0.7, p.noise = 4, p.seed = 9;
  const std::string in = (dir / "turned.bmp").string();
  ASSERT_TRUE(pagegen::write_page_bmp(pagegen::make_page(p), in, 8));
  std::vector<std::vector<char>> outs;
  for (const char* threads : {"1", "2", "3"}) {
    const std::string out = (dir / (std::string("t") + threads + ".bmp")).string();
    const testtool::Outcome o = testtool::run_tool({"--upright", "--threads", threads, in, out});
    ASSERT_EQ(o.status, 0) << o.err;
    outs.push_back(bytes(out));
  }
  EXPECT_EQ(outs[0], outs[1]);
  EXPECT_EQ(outs[0], outs[2]);
  const std::string plain = (dir / "plain.bmp").string();
  ASSERT_EQ(testtool::run_tool({in, plain}).status, 0);
  EXPECT_NE(bytes(plain), outs[0]);
  std::filesystem::remove_all(dir);
}
