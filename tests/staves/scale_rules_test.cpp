// The rules of the staff scale and of the lines' consensus, each on a small
// hand-drawn fixture at its edge: which runs count as thin, how long a chain
// of lines is a stave, how many columns must show it, and how far the lines'
// spacing may differ from the stave's.
#include <cmath>
#include <vector>

#include "draw.hpp"
#include "staves/consensus.hpp"
#include "staves/scale.hpp"

namespace {

using namespace testdraw;

/// A run of `height` rows from row y across the page.
void run(int y, int height, int W) {
  for (int r = 0; r < height; ++r) hline(y + r, 0, W - 1);
}

struct ThinCase {
  const char* what;
  int height;         // the other run of each pair (lines are 3 rows: thin up to 7)
  bool thick_above;   // the other run above the line, else below
  double spacing;     // the spacing read
};

// A stave of three-row lines 14 apart and eight pairs of a three-row line and
// a run `height` tall 9 rows from it (more pairs than the stave has spaces,
// too many to be a stave doubled by shake):
// a run up to twice the line's height and one row is a line, so the pairs'
// 9 rows win; one row taller is a beam or a head, and a distance that touches
// it on either side is left out, so the stave's 14 rows win.
TEST(ScaleRules, ThinRunBesideAThickOne) {
  const ThinCase cases[] = {
      {"7 rows below", 7, false, 9}, {"7 rows above", 7, true, 9},
      {"8 rows below", 8, false, 14}, {"8 rows above", 8, true, 14},
  };
  const int W = 200, H = 860;
  for (const ThinCase& c : cases) {
    SCOPED_TRACE(c.what);
    clear(W, H);
    for (int k = 0; k < 5; ++k) run(40 + 14 * k, 3, W);
    for (int i = 0; i < 8; ++i) {
      const int top = 170 + 80 * i + (c.thick_above ? 20 : 0);  // the line's rows top..top + 2
      const double other = top + 1 + (c.thick_above ? -9 : 9);   // the other run's centre
      run(top, 3, W);
      run(static_cast<int>(other + 0.5 - (c.height - 1) / 2.0), c.height, W);
    }
    const StaffScale sc = measure_scale(pg.z, W, H);
    EXPECT_NEAR(sc.thickness, 3.0, 1e-9);
    EXPECT_NEAR(sc.spacing, c.spacing, 0.6);
  }
}

struct ChainCase {
  const char* what;
  int lines;      // two-row lines 12 rows apart
  bool beam;      // a run six rows tall in the second space, in every column
  double share;   // of the measured columns (the middle three quarters) that show them
  int staves;
};

// A stave is a chain of four to six lines at the spacing (a line hidden, a
// ledger line added); three lines or seven are not. A beam in a space does
// not break the chain (runs taller than a line are passed over). And a chain
// is a stave where a quarter of the measured columns show it, not a fifth.
TEST(ScaleRules, ChainsThatAreStaves) {
  const ChainCase cases[] = {
      {"three lines", 3, false, 1.0, 0}, {"four lines", 4, false, 1.0, 1},
      {"five lines", 5, false, 1.0, 1},  {"six lines", 6, false, 1.0, 1},
      {"seven lines", 7, false, 1.0, 0}, {"five lines, a beam", 5, true, 1.0, 1},
      {"a fifth of the columns", 5, false, 0.2, 0},
      {"three tenths of the columns", 5, false, 0.3, 1},
  };
  const int W = 800, H = 400;
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(c.what);
    clear(W, H);
    // Lines over the first share of the columns measure_scale reads (W / 8 ..
    // 7 W / 8), from column 0 so that no chain is cut at the edge.
    const int x1 = W / 8 + static_cast<int>(c.share * (3 * W / 4)) - 1;
    for (int k = 0; k < c.lines; ++k)
      for (int r = 0; r < 2; ++r) hline(100 + 12 * k + r, 0, x1);
    if (c.beam)
      for (int r = 0; r < 6; ++r) hline(115 + r, 0, x1);
    const StaffScale sc = measure_scale(pg.z, W, H);
    EXPECT_NEAR(sc.spacing, 12.0, 1e-9);
    EXPECT_EQ(sc.staves, c.staves);
  }
}

struct DoubledCase {
  const char* what;
  int copy;         // rows from each line to its copy (0: none)
  int second;       // spacing of a second stave below (0: none)
  double spacing;   // the spacing read
  double doubled;   // the offset read
};

// Camera shake doubles every line: a stave of two-row lines 12 apart, each
// copied 4 (or 8) rows lower, reads as spacing 12 doubled at 4 (the smaller
// of the two distances the runs alternate between; detection tells which
// is the shake's). Single lines are not doubled, nor are two staves of
// different spacings (12, and 10 with a line hidden) on one page.
TEST(ScaleRules, LinesDoubledByShake) {
  const DoubledCase cases[] = {{"copies 4 below", 4, 0, 12, 4},
                               {"copies 8 below", 8, 0, 12, 4},
                               {"copies 5 below, 7 above the next", 5, 0, 12, 5},
                               {"single lines", 0, 0, 12, 0},
                               {"spacings 12 and 10", 0, 10, 12, 0}};
  const int W = 200, H = 400;
  for (const DoubledCase& c : cases) {
    SCOPED_TRACE(c.what);
    clear(W, H);
    for (int k = 0; k < 5; ++k) {
      run(60 + 12 * k, 2, W);
      if (c.copy) run(60 + 12 * k + c.copy, 2, W);
      if (c.second && k < 4) run(250 + c.second * k, 2, W);
    }
    const StaffScale sc = measure_scale(pg.z, W, H);
    EXPECT_NEAR(sc.spacing, c.spacing, 0.5);
    EXPECT_NEAR(sc.doubled, c.doubled, 0.5);
  }
}

// Taking the copies out: each cell is the lighter of itself and the cell the
// offset below, so a doubled line keeps its upper copy and loses its lower.
TEST(ScaleRules, UndoubledPlaneKeepsUpperCopies) {
  const int W = 20, H = 100;
  clear(W, H);
  for (int y : {30, 42, 54}) {
    hline(y, 0, W - 1);
    hline(y + 4, 0, W - 1);
  }
  std::vector<float> out(static_cast<std::size_t>(W) * H, -1.0f);
  undouble_plane(pg.z, W, H, 4, {out.data(), W}, 2);
  for (int y = 0; y < H; ++y) {
    const bool line = y == 30 || y == 42 || y == 54;
    ASSERT_EQ(out[static_cast<std::size_t>(y) * W + 7], line ? 255.0f : 0.0f) << "row " << y;
  }
}

struct SlopeCase {
  const char* what;
  int drawn;   // the lines' spacing as drawn, centred on row 100; the stave's is 12
  bool found;
};

// The lines may take up a spacing that differs from the stave's by a tenth
// of it a gap (a curled page changes it along the stave), no more: lines 13
// rows apart agree on the centre, lines 14 apart are another stave's (or a
// beam's and ledger lines') and give none.
TEST(ConsensusRules, SpacingWithinATenth) {
  const SlopeCase cases[] = {{"11 for 12", 11, true}, {"13 for 12", 13, true}, {"14 for 12", 14, false},
                             {"10 for 12", 10, false}};
  for (const SlopeCase& c : cases) {
    SCOPED_TRACE(c.what);
    clear(10, 200);
    for (int k = -2; k <= 2; ++k) hline(100 + k * c.drawn, 0, 9);
    double d = 99;
    EXPECT_EQ(line_consensus(pg.z, 5, 200, 100, 12, 5, 0.5, 3, &d), c.found);
    if (c.found) {
      EXPECT_NEAR(d, 0.0, 1e-9);
    }
  }
}

}  // namespace
