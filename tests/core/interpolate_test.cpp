// Reading a map measured per tile at a pixel: the place between tile centres
// (hand-listed), each tile's own value at its centre, the nearest centre's
// value beyond the outermost ones, and a linear ramp over the page read back
// exactly between the centres, across and down.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/interpolate.hpp"

using namespace stavefix;

namespace {

struct SpanCase {
  int v, n, T;
  int i0, i1;
  double f;
};

// Tiles of 16 px: tile i's centre lies between pixels 16 i + 7 and 16 i + 8.
const SpanCase span_cases[] = {
    {0, 4, 16, 0, 0, 0.0},         // before the first centre
    {7, 4, 16, 0, 0, 0.0},         // t = -1/32
    {8, 4, 16, 0, 1, 1.0 / 32},    // just past it
    {23, 4, 16, 0, 1, 31.0 / 32},  //
    {24, 4, 16, 1, 2, 1.0 / 32},   // the next pair
    {55, 4, 16, 2, 3, 31.0 / 32},  // the last pair
    {56, 4, 16, 3, 3, 0.0},        // past the last centre
    {63, 4, 16, 3, 3, 0.0},
    {5, 1, 16, 0, 0, 0.0},         // one tile: its value everywhere
    {12, 1, 16, 0, 0, 0.0},
    {7, 3, 15, 0, 0, 0.0},         // odd tiles: the centre is a pixel (t = 0)
    {22, 3, 15, 1, 2, 0.0},        // tile 1's centre: weight 0 on the next
    {29, 3, 15, 1, 2, 7.0 / 15},
};

}  // namespace

TEST(Interpolate, TileSpanHandListed) {
  for (const SpanCase& c : span_cases) {
    const TileSpan s = tile_span(c.v, c.n, c.T);
    EXPECT_EQ(s.i0, c.i0) << "v " << c.v << " T " << c.T;
    EXPECT_EQ(s.i1, c.i1) << "v " << c.v << " T " << c.T;
    EXPECT_DOUBLE_EQ(s.f, c.f) << "v " << c.v << " T " << c.T;
  }
}

TEST(Interpolate, BlendEnds) {
  EXPECT_EQ(blend(3.25, 9.5, 0.0), 3.25);
  EXPECT_EQ(blend(3.25, 9.5, 1.0), 9.5);
  EXPECT_EQ(blend(2.0, 6.0, 0.25), 3.0);
  EXPECT_TRUE(std::isnan(blend(1.0, std::nan(""), 0.0)));  // NaN is never weighed away
}

// Odd tiles have a pixel at each centre: reading there gives the tile's
// value exactly; past the outermost centres the outermost values hold.
TEST(Interpolate, TileValuesAtTheirCentresAndBeyond) {
  const int T = 15, n = 5;
  std::mt19937 rng(3);
  std::vector<double> level(n);
  for (double& v : level) v = static_cast<double>(rng() % 100000) / 37.0;
  const auto read = [&](int x) {
    const TileSpan s = tile_span(x, n, T);
    return blend(level[s.i0], level[s.i1], s.f);
  };
  for (int i = 0; i < n; ++i) EXPECT_EQ(read(i * T + T / 2), level[i]) << "tile " << i;
  for (int x = 0; x <= T / 2; ++x) EXPECT_EQ(read(x), level[0]);
  for (int x = (n - 1) * T + T / 2; x < n * T; ++x) EXPECT_EQ(read(x), level[n - 1]);
}

// A plane 3 + x / 4 - y / 8 measured at the tile centres is read back
// exactly at every pixel between them (the weights and values are short
// binary fractions, so no rounding), across then down as the maps read it.
TEST(Interpolate, LinearRampIsReproducedExactly) {
  const int T = 16, nx = 6, ny = 4;
  const auto plane = [](double x, double y) { return 3.0 + x / 4 - y / 8; };
  std::vector<double> level(static_cast<std::size_t>(nx) * ny);
  for (int ty = 0; ty < ny; ++ty)
    for (int tx = 0; tx < nx; ++tx)
      level[ty * nx + tx] = plane(tx * T + (T - 1) / 2.0, ty * T + (T - 1) / 2.0);  // the tile's centre
  const int last_x = (nx - 1) * T + (T - 1) / 2, last_y = (ny - 1) * T + (T - 1) / 2;
  for (int y = T / 2; y <= last_y; ++y)
    for (int x = T / 2; x <= last_x; ++x) {
      const TileSpan cx = tile_span(x, nx, T), cy = tile_span(y, ny, T);
      const double top = blend(level[cy.i0 * nx + cx.i0], level[cy.i0 * nx + cx.i1], cx.f);
      const double bottom = blend(level[cy.i1 * nx + cx.i0], level[cy.i1 * nx + cx.i1], cx.f);
      ASSERT_EQ(blend(top, bottom, cy.f), plane(x, y)) << x << "," << y;
    }
}
