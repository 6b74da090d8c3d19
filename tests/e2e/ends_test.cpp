// Pages whose bend is sharpest at the stave ends (a curl all in the last
// fifth of the width, a crease near the edge) through the whole tool: every
// stave is found and comes out level at its ends as well as in the middle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "pagegen/measure.hpp"
#include "pagegen/pagegen.hpp"
#include "straighten_util.hpp"

using namespace stavefix::pagegen;

namespace {

struct EndCase {
  const char* name;
  double edge_curl, crease, crease_at;
};

const EndCase end_cases[] = {
    {"edge_curl", 30, 0, 0.8},
    {"crease_near_end", 0, 8, 0.85},
    {"crease_and_curl", 15, 6, 0.2},
};

// Largest |centre - level| over the measured columns of the stave's first or
// last `n` columns (NaN when none there was measured).
double end_bend(const StaveLevel& st, const StaveTruth& t, int n, bool right) {
  double w = std::nan("");
  const int a = right ? t.x_right - n : t.x_left, b = right ? t.x_right : t.x_left + n;
  for (int x = std::max(a, 0); x <= b && x < static_cast<int>(st.centre.size()); ++x)
    if (!std::isnan(st.centre[x])) w = std::isnan(w) ? std::fabs(st.centre[x] - st.level)
                                                      : std::max(w, std::fabs(st.centre[x] - st.level));
  return w;
}

int detected(const std::string& report) {
  const std::size_t at = report.find("detect ");
  return at == std::string::npos ? -1 : std::atoi(report.c_str() + at + 7);
}

}  // namespace

TEST(StaveEnds, SharpestBendAtTheEndsComesOutLevel) {
  for (const EndCase& c : end_cases) {
    SCOPED_TRACE(c.name);
    PageParams p;
    p.staves = 8, p.edge_curl = c.edge_curl, p.crease = c.crease, p.crease_at = c.crease_at;
    p.blur = 0.6, p.seed = 5;
    ASSERT_EQ(check_params(p), "");
    const Page page = make_page(p);
    std::string report;
    const std::vector<std::uint8_t> out = e2e::straighten(page, &report);
    EXPECT_EQ(detected(report), p.staves) << report;
    const PageLevel before = measure_level(page.grey.data(), page.width, page.height, page);
    const PageLevel after = measure_level(out.data(), page.width, page.height, page);
    ASSERT_EQ(after.staves.size(), page.staves.size());
    int bent_before = 0, measured = 0;
    for (std::size_t s = 0; s < after.staves.size(); ++s) {
      SCOPED_TRACE("stave " + std::to_string(s));
      const StaveTruth& t = page.staves[s];
      const int n = (t.x_right - t.x_left) / 10;  // the last tenth of the stave
      for (bool right : {false, true}) {
        const double b = end_bend(before.staves[s], t, n, right);
        const double a = end_bend(after.staves[s], t, n, right);
        if (b > 2.0) ++bent_before;
        // Measured where the comb held; the ends keep well under a pixel
        // of a bend of 8 to 36 px (one polynomial per stave kept up to 1.3).
        if (std::isnan(a)) continue;
        ++measured;
        EXPECT_LT(a, 0.8) << (right ? "right end" : "left end");
      }
      EXPECT_LT(after.staves[s].p95, 0.5);
    }
    EXPECT_GT(bent_before, 0);                         // the page did bend at the ends
    EXPECT_GE(measured, static_cast<int>(page.staves.size()));  // most ends were measured
  }
}
