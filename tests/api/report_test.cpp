// The page report against a generated page's truth: each stave's "before"
// is how far the generator bent it (within what detection can see), and
// its "after" is small; the command line's --report holds the same staves.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include <stavefix/stavefix.hpp>

#include "pagegen/pagegen.hpp"
#include "tool_run.hpp"

namespace {

namespace pg = stavefix::pagegen;

struct Bend {
  const char* name;
  double curl, skew, spine, wave;
};

class ReportTruth : public ::testing::TestWithParam<Bend> {};

/// Truth's own before over the columns detection found the stave in.
double truth_before(const pg::StaveTruth& t, int left, int right) {
  double sum = 0;
  int n = 0;
  for (int x = left; x <= right; ++x)
    if (!std::isnan(t.centre[x])) sum += t.centre[x], ++n;
  double worst = 0;
  for (int x = left; x <= right; ++x)
    if (!std::isnan(t.centre[x])) worst = std::fmax(worst, std::fabs(t.centre[x] - sum / n));
  return worst;
}

TEST_P(ReportTruth, BeforeMatchesTheBendAndAfterIsLevel) {
  const Bend& b = GetParam();
  pg::PageParams p;
  p.curl = b.curl;
  p.skew_deg = b.skew;
  p.spine = b.spine;
  p.wave = b.wave;
  p.blur = 0.7;
  p.noise = 6;
  const pg::Page page = pg::make_page(p);
  stavefix::Straightener s;
  const stavefix::StraightenResult r =
      s.straighten({page.grey.data(), page.width, page.height, page.width, 1});
  ASSERT_TRUE(r.ok()) << r.message;
  ASSERT_EQ(r.page.staves.size(), page.staves.size()) << r.page.messages;
  for (std::size_t i = 0; i < page.staves.size(); ++i) {
    const stavefix::StaveInfo& st = r.page.staves[i];
    const pg::StaveTruth& t = page.staves[i];
    EXPECT_EQ(st.number, static_cast<int>(i) + 1);
    EXPECT_NEAR(st.spacing, t.spacing, 0.3) << "stave " << i + 1;
    EXPECT_NEAR(st.before, truth_before(t, st.left, st.right), 0.75 + 0.05 * st.before)
        << "stave " << i + 1;
    ASSERT_EQ(st.centre.size(), static_cast<std::size_t>(st.right - st.left + 1));
    EXPECT_GT(st.after_columns, (st.right - st.left) / 2) << "stave " << i + 1;
    EXPECT_LT(st.after_max, 1.0) << "stave " << i + 1;
    EXPECT_LT(st.after_rms, 0.3) << "stave " << i + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(Bends, ReportTruth,
                         ::testing::Values(Bend{"level", 0, 0, 0, 0}, Bend{"curl", 14, 0, 0, 0},
                                           Bend{"book", 18, 0.8, 6, 2}),
                         [](const ::testing::TestParamInfo<Bend>& tc) { return std::string(tc.param.name); });

/// The staves part of a page's JSON entry: from "staves" to its end.
std::string staves_part(const std::string& json) {
  const std::size_t at = json.find("\"staves\"");
  return at == std::string::npos ? std::string() : json.substr(at, json.find(']', at) - at);
}

/// --report writes one entry per page with the staves the library reports.
TEST(ReportFile, CommandLineHoldsTheLibrarysStaves) {
  pg::PageParams p;
  p.curl = 12;
  p.staves = 4;
  const pg::Page page = pg::make_page(p);
  const auto dir = testtool::scratch("report");
  const std::string in = (dir / "bent.bmp").string(), json = (dir / "r.json").string();
  ASSERT_TRUE(pg::write_page_bmp(page, in, 8));
  const testtool::Outcome run = testtool::run_tool({"--report", json, in, (dir / "out.png").string()});
  ASSERT_EQ(run.status, 0) << run.err;
  std::ifstream f(json);
  const std::string text((std::istreambuf_iterator<char>(f)), {});
  ASSERT_EQ(text.rfind("{\"pages\": [", 0), 0u) << text;
  EXPECT_NE(text.find("\"status\": \"ok\""), std::string::npos);
  EXPECT_NE(text.find("\"width\": 1240, \"height\": 1754"), std::string::npos);
  // The page's progress text, as standard error showed it.
  EXPECT_NE(text.find("detect 4"), std::string::npos);
  EXPECT_NE(run.err.find("detect 4"), std::string::npos);

  stavefix::Straightener s;
  stavefix::StraightenOptions o;
  o.curves = false;
  const stavefix::StraightenResult r =
      s.straighten({page.grey.data(), page.width, page.height, page.width, 1}, o);
  ASSERT_TRUE(r.ok());
  const std::string mine = staves_part(r.page.json());
  ASSERT_FALSE(mine.empty());
  EXPECT_EQ(staves_part(text), mine);

  // A page cut short (the PNG just written, half of it) is in the report as
  // failed, and the run fails.
  std::ifstream whole((dir / "out.png").string(), std::ios::binary);
  const std::string png((std::istreambuf_iterator<char>(whole)), {});
  const std::string cut = (dir / "cut.png").string();
  std::ofstream(cut, std::ios::binary) << png.substr(0, png.size() / 2);
  const testtool::Outcome bad = testtool::run_tool({"--report", json, cut, (dir / "o.png").string()});
  EXPECT_EQ(bad.status, 1);
  std::ifstream g(json);
  const std::string second((std::istreambuf_iterator<char>(g)), {});
  EXPECT_NE(second.find("\"status\": \"failed\""), std::string::npos) << second;
  EXPECT_EQ(second.find("\"status\": \"ok\""), std::string::npos) << second;
}

}  // namespace
