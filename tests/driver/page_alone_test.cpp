// A page depends on that page only: page k of a series gives the same bytes
// as page k run alone, for generated bent pages and the engraved pages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "pagegen/pagegen.hpp"
#include "tool_run.hpp"

namespace fs = std::filesystem;
using testtool::run_tool;

namespace {

std::string contents(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

/// prefix, k, suffix: built by appending (GCC 12 warns falsely on a + chain).
std::string numbered(const char* prefix, int k, const char* suffix) {
  std::string s(prefix);
  s.append(std::to_string(k)).append(suffix);
  return s;
}

}  // namespace

TEST(PageAlone, SeriesPageEqualsThePageAlone) {
  const fs::path dir = testtool::scratch("page_alone");
  // Three bent pages that carry different drifts, then the engraved pages.
  for (int k = 1; k <= 3; ++k) {
    stavefix::pagegen::PageParams p;
    p.width = 900;
    p.height = 1270;
    p.staves = 6;
    p.spacing = 10.0;
    p.curl = 8.0 * k;
    p.skew_deg = k == 2 ? -0.6 : 0.4 * k;
    p.wave = k;
    p.noise = 4;
    p.seed = static_cast<std::uint32_t>(k);
    const auto page = stavefix::pagegen::make_page(p);
    ASSERT_TRUE(stavefix::pagegen::write_page_bmp(page, (dir / numbered("p", k, ".bmp")).string(), 8));
  }
  fs::copy_file(fs::path(TEST_PAGES) / "engraved-piano-150dpi.bmp", dir / "p4.bmp");
  fs::copy_file(fs::path(TEST_PAGES) / "engraved-song-150dpi.bmp", dir / "p5.bmp");

  const testtool::Outcome series = run_tool({(dir / "p1").string(), (dir / "s.bmp").string()});
  ASSERT_EQ(series.status, 0) << series.err;
  EXPECT_NE(series.err.find("Summary: 5 pages, 5 written, 0 failed, 0 with no stave found\n"), std::string::npos)
      << series.err;
  for (int k = 1; k <= 5; ++k) {
    SCOPED_TRACE(numbered("page ", k, ""));
    const fs::path alone = dir / numbered("a", k, ".bmp");
    const testtool::Outcome o = run_tool({(dir / numbered("p", k, ".bmp")).string(), alone.string()});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string a = contents(alone), s = contents(dir / numbered("s00", k, ".bmp"));
    ASSERT_FALSE(a.empty());
    EXPECT_TRUE(a == s) << "page " << k << " of the series differs from the page alone";
  }
  fs::remove_all(dir);
}
