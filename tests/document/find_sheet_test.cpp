// The sheet around the staves, on planes and paper maps drawn by hand: a
// system whose box lies in the plane's last tile, narrower than half a tile,
// beside a table (the table's edge is sought from that tile's middle, which
// lies past the plane's end); staves whose field moves most of them off the
// plane (their typical ends lie beyond it).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/page.hpp"
#include "document/document.hpp"

namespace {

/// A paper map of T-pixel tiles over a W x H plane, every tile at `level`,
/// paper or not, no noise measured.
void size_map(stavefix::PaperMap& map, int W, int H, int T, double level, bool paper) {
  map.W = W;
  map.H = H;
  map.T = T;
  map.nx = (W + T - 1) / T;
  map.ny = (H + T - 1) / T;
  const std::size_t n = static_cast<std::size_t>(map.nx) * map.ny;
  map.raw.assign(n, level);
  map.level.assign(n, level);
  map.paper.assign(n, paper);
  map.noise.assign(n, std::nan(""));
}

using stavefix::Box;

constexpr float TABLE = 200.0f;  // darkness of the table; the sheet is 0

// One short stave along the plane's end: its box starts in the last tile
// (`along` the axis the sheet is cut on), every tile before that is table.
struct Fixture {
  int W, H;
  std::vector<float> zo, zx, zy;
  std::vector<double> curves;
  stavefix::Picture pic;
  stavefix::StaveList st;
  stavefix::PaperMap map;

  Fixture(bool column, int long_side, int short_side, int T) {
    W = column ? long_side : short_side;
    H = column ? short_side : long_side;
    const int sheet = long_side - long_side % T;  // first line of the last, partial tile
    zo.assign(static_cast<std::size_t>(W) * H, 0.0f);
    zx.assign(zo.size(), 0.0f);
    zy.assign(zo.size(), 0.0f);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        if ((column ? x : y) < sheet) zo[static_cast<std::size_t>(y) * W + x] = TABLE;
    pic.W = W;
    pic.H = H;
    pic.zo = {zo.data(), W};
    pic.zx = {zx.data(), W};
    pic.zy = {zy.data(), W};
    // The stave: along the last columns when `column`, else a row near the
    // bottom whose lines run on past it (spacing 1, its box from the row
    // sheet on).
    curves.assign(2 * static_cast<std::size_t>(W), std::nan(""));
    st.measured_centre = {curves.data(), W};
    st.smooth_centre = {curves.data() + W, W};
    st.stave_count = 1;
    st.ord = {0};
    st.nfull = {W};
    if (column) {
      st.xl = {sheet + 1};
      st.xr = {W - 1};
      st.spacing = {3.0};
      for (int x = sheet + 1; x < W; ++x) st.smooth_centre[0][x] = H / 2.0;
    } else {
      st.xl = {0};
      st.xr = {W - 1};
      st.spacing = {1.0};
      for (int x = 0; x < W; ++x) st.smooth_centre[0][x] = sheet + 3.0;
    }
    // Tiles: paper (level 10) in the last tile line, table (TABLE) before it.
    size_map(map, W, H, T, 0.0, false);
    for (int ty = 0; ty < map.ny; ++ty)
      for (int tx = 0; tx < map.nx; ++tx) {
        const std::size_t i = static_cast<std::size_t>(ty) * map.nx + tx;
        const bool paper = (column ? tx == map.nx - 1 : ty == map.ny - 1);
        map.raw[i] = map.level[i] = paper ? 10.0 : TABLE;
        map.paper[i] = paper;
      }
    map.page_paper = 10.0;
  }
};

TEST(FindSheet, TableBesideAStaveInTheLastTile) {
  struct Case {
    const char* what;
    bool column;  // the table lies left of the stave (else above it)
  };
  const Case cases[] = {{"table to the left", true}, {"table above", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // 12 px tiles (a short side under 720 px); the last tile is 4 px, less
    // than half a tile.
    Fixture f(c.column, 100, 30, 12);
    const Box b = stavefix::find_sheet(f.pic, f.st, f.map);
    // The sheet is the last 4 lines (96..99): the cut lies at most the
    // shadow's allowance (2 px) inside the table's edge.
    const int lo = c.column ? b.x0 : b.y0, hi = c.column ? b.x1 : b.y1;
    const int across0 = c.column ? b.y0 : b.x0, across1 = c.column ? b.y1 : b.x1;
    EXPECT_GE(lo, 96);
    EXPECT_LE(lo, 98);
    EXPECT_EQ(hi, 100);
    EXPECT_EQ(across0, 0);
    EXPECT_EQ(across1, 30);
  }
}

TEST(FindSheet, StavesMovedOffThePlane) {
  // Three staves across columns 10..90 of a 100 x 120 plane; the field moves
  // the top and bottom ones 500 columns right, past the plane, and leaves
  // the middle one where it is.
  const int W = 100, H = 120, T = 12;
  std::vector<float> zo(static_cast<std::size_t>(W) * H, 0.0f), zx(zo.size(), 0.0f), zy(zo.size(), 0.0f);
  for (int y = 0; y < H; ++y)
    if (y < 40 || y >= 80)
      for (int x = 0; x < W; ++x) zx[static_cast<std::size_t>(y) * W + x] = 500.0f;
  stavefix::Picture pic;
  pic.W = W;
  pic.H = H;
  pic.zo = {zo.data(), W};
  pic.zx = {zx.data(), W};
  pic.zy = {zy.data(), W};
  std::vector<double> curves(6 * static_cast<std::size_t>(W), std::nan(""));
  stavefix::StaveList st;
  st.measured_centre = {curves.data(), W};
  st.smooth_centre = {curves.data() + 3 * W, W};
  st.stave_count = 3;
  st.ord = {0, 1, 2};
  st.xl = {10, 10, 10};
  st.xr = {90, 90, 90};
  st.nfull = {80, 80, 80};
  st.spacing = {3.0, 3.0, 3.0};
  for (int s = 0; s < 3; ++s)
    for (int x = 10; x <= 90; ++x) st.smooth_centre[s][x] = 20.0 + 40.0 * s;
  // Paper everywhere.
  stavefix::PaperMap map;
  size_map(map, W, H, T, 10.0, true);
  map.page_paper = 10.0;

  // The box of the staves on the plane: from the middle one's left end to
  // the plane's right edge; their typical ends lie off the plane.
  const Box all = stavefix::stave_box(pic, st);
  EXPECT_EQ(all.x0, 10);
  EXPECT_EQ(all.x1, W);
  EXPECT_GT(all.height(), 0);
  const Box typical = stavefix::stave_box(pic, st, true);
  EXPECT_LE(typical.width(), 0);
  // No sheet can be told from them: the whole plane.
  const Box b = stavefix::find_sheet(pic, st, map);
  EXPECT_EQ(b.x0, 0);
  EXPECT_EQ(b.y0, 0);
  EXPECT_EQ(b.x1, W);
  EXPECT_EQ(b.y1, H);
}

}  // namespace
