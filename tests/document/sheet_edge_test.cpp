// The sheet's thin edge beside the staves, on planes drawn by hand: the
// search may run over many more pixel lines than the staves' span has (one
// system beside a wide margin), and finds the line either way.
#include <gtest/gtest.h>

#include <vector>

#include "core/plane.hpp"
#include "document/document.hpp"

namespace {

// A darkness plane, paper 0, with a two-column line of darkness 60 at
// columns line and line + 1 (none when line < 0).
std::vector<float> plane_with_line(int W, int H, int line) {
  std::vector<float> z(static_cast<std::size_t>(W) * H, 0.0f);
  if (line >= 0)
    for (int y = 0; y < H; ++y) z[static_cast<std::size_t>(y) * W + line] = z[static_cast<std::size_t>(y) * W + line + 1] = 60.0f;
  return z;
}

TEST(SheetEdge, ALongSearchBesideAShortSpan) {
  const int W = 900, H = 120;
  struct Case {
    const char* what;
    int line;          // the edge's first column (-1: none)
    int from, to;      // the search, from the staves outward
    int lo, hi;        // where the sheet must end: the first column beyond it
  };
  const Case cases[] = {
      {"edge to the right", 700, 100, 890, 680, 699},
      {"edge to the left", 200, 890, 10, 202, 220},
      {"no edge: the search's end", -1, 100, 890, 890, 890},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<float> z = plane_with_line(W, H, c.line);
    // 100 rows of staves, searched over nearly 800 columns.
    const int end = stavefix::sheet_edge(stavefix::PlaneRows(z.data(), W), true, c.from, c.to, 10, 110);
    EXPECT_GE(end, c.lo);
    EXPECT_LE(end, c.hi);
  }
}

}  // namespace
