// Tests of the blank-box test: ink in the box, blank box, page edge first,
// in both directions, with rows outside the page ignored.
#include "draw.hpp"

namespace {

using namespace testdraw;

// The box spans rows row - half_height to row + half_height and columns column to column + span,
// leftwards when span is negative. expected is 1 for a blank box, 0 for ink and 2 for the page
// edge first.
struct BoxCase {
  const char* what;
  int ink_row, ink_col;  // -1: no ink
  int row, column, half_height, span;
  int expected;
};

TEST(Ckwt, InkBlankAndEdge) {
  const int W = 200, H = 100;
  // Column 20 with span 50 ends on column 70, so ink at 71 leaves the box blank. W - 51 + 50 = W -
  // 1 still fits, while W - 10 + 50 runs past the page.
  const BoxCase cases[] = {
      {"blank box rightwards", -1, -1, 50, 20, 5, 50, 1},
      {"blank box leftwards", -1, -1, 50, 120, 5, -50, 1},
      {"edge first rightwards", -1, -1, 50, W - 10, 5, 50, 2},
      {"edge first leftwards", -1, -1, 50, 10, 5, -50, 2},
      {"box ends on last column", -1, -1, 50, W - 51, 5, 50, 1},
      {"ink in start column", 50, W - 10, 50, W - 10, 5, 50, 0},
      {"ink before edge wins", 55, W - 1, 50, W - 10, 5, 50, 0},
      {"ink at far end of box", 45, 70, 50, 20, 5, 50, 0},
      {"ink one column past box", 45, 71, 50, 20, 5, 50, 1},
      {"ink one row outside box", 56, 30, 50, 20, 5, 50, 1},
      {"negative half height", 44, 30, 50, 20, -6, 50, 0},
      {"ink behind a leftward box", 50, 121, 50, 120, 5, -50, 1},
      {"ink ahead of a leftward box", 50, 70, 50, 120, 5, -50, 0},
      {"box over top rows", 0, 30, 2, 20, 50, 25, 0},
      {"box over bottom rows", H - 1, 30, H - 3, 20, 50, 25, 0},
      {"rows below page skipped", -1, -1, H - 3, 20, 50, 25, 1},
  };
  for (const auto& c : cases) {
    // The rows below the page hold ink here, so the bottom-row cases pass only because the search
    // skips those rows.
    clear(W, H, 255.0f);  // ink below the page must be ignored
    if (c.ink_row >= 0) pg.z[c.ink_row][c.ink_col] = 200.0f;
    EXPECT_EQ(blank_box(pg.z, c.row, c.column, c.half_height, c.span, H, W), c.expected) << c.what;
  }
}

// This is the line between paper and ink: 64 still reads as blank and 64.5 as ink.
TEST(Ckwt, SixtyFourIsPaper) {
  const int W = 100, H = 50;
  clear(W, H);
  pg.z[20][30] = 64.0f;
  EXPECT_EQ(blank_box(pg.z, 20, 25, 5, 10, H, W), 1);
  pg.z[20][30] = 64.5f;
  EXPECT_EQ(blank_box(pg.z, 20, 25, 5, 10, H, W), 0);
}

}  // namespace
