// The rules of detection's last check (guard_levels), each on a hand-drawn
// stave: a level stave stays on its rows, the lines the check needs in a
// column, and the margin by which a stave may come out less level than it
// went in before it is left as read.
#include <algorithm>
#include <cmath>

#include "draw.hpp"
#include "staves/scale.hpp"

namespace {

using namespace testdraw;

constexpr int W = 800, H = 200, XL = 50, XR = W - 51;

/// One stave of spacing 12 over XL..XR with tracker centres measured_centre(x) and the
/// smooth curve fitted to them, as detection hands it to the check.
template <class Centre>
void one_stave(Centre measured_centre) {
  fresh_run();
  pg.stave_count = 1;
  pg.xl[0] = XL;
  pg.xr[0] = XR;
  pg.spacing[0] = 12;
  pg.line_thickness = 1;
  for (int x = 0; x < W; ++x) pg.measured_centre[0][x] = (x >= XL && x <= XR) ? measured_centre(x) : NAN;
  smooth_stave(pg, 0);
}

/// The largest |smooth_centre - smooth_centre at the middle column| over the stave.
double bend() {
  double worst = 0;
  for (int x = XL; x <= XR; ++x) worst = std::max(worst, std::fabs(pg.smooth_centre[0][x] - pg.smooth_centre[0][W / 2]));
  return worst;
}

struct RowsCase {
  const char* what;
  int thickness;  // rows of each line, from row 100 + 12 k down
  double centre;  // where the tracker put the stave
};

// A level stave stays on the rows the tracker read, to the bit's last
// fraction: its lines' darkness centres may lie a fraction of a row from the
// tracker's centre (a two-row line's lies half a row below its top row), and
// the check takes the shape from the lines, the row from the tracker.
TEST(LevelGuardRules, LevelStaveStaysOnItsRows) {
  const RowsCase cases[] = {{"one-row lines", 1, 100.0}, {"two-row lines", 2, 100.0},
                            {"two-row lines, centre a third below", 2, 100.3}};
  for (const RowsCase& c : cases) {
    SCOPED_TRACE(c.what);
    clear(W, H);
    for (int k = -2; k <= 2; ++k)
      for (int r = 0; r < c.thickness; ++r) hline(100 + 12 * k + r, XL, XR);
    one_stave([&](int) { return c.centre; });
    guard_levels(pg, pg.z);
    EXPECT_EQ(pg.staves_kept, 0);
    for (int x = XL; x <= XR; ++x) ASSERT_NEAR(pg.smooth_centre[0][x], c.centre, 1e-6) << "column " << x;
  }
}

struct LinesCase {
  const char* what;
  int hidden;       // lines (from the top) shown only over the 41 middle columns
  bool levelled;    // the bent curve comes out level
};

// The check reads a column where four of the five lines agree: a stave with
// its top line hidden in all but a few columns (under a long slur, or faint)
// is still read all along, and a curve bent by 2.5 rows (a tracker that rode
// a beam) comes out level. Three lines are no stave's (two ledger lines and
// a beam are three lines): with two hidden the check cannot read the stave
// away from the middle, and the curve keeps its bend.
TEST(LevelGuardRules, FourLinesNeeded) {
  const LinesCase cases[] = {{"top line hidden", 1, true}, {"two lines hidden", 2, false}};
  for (const LinesCase& c : cases) {
    SCOPED_TRACE(c.what);
    clear(W, H);
    for (int k = 0; k < 5; ++k) {
      if (k < c.hidden)
        hline(76 + 12 * k, W / 2 - 20, W / 2 + 20);
      else
        hline(76 + 12 * k, XL, XR);
    }
    one_stave([](int x) { return (x > 100 && x < 300) ? 100 + 2.5 * std::sin((x - 100) * 3.14159265358979 / 200) : 100.0; });
    guard_levels(pg, pg.z);
    if (c.levelled) {
      EXPECT_LT(bend(), 0.2);
    } else {
      EXPECT_GT(bend(), 1.5);
    }
  }
}

struct MarginCase {
  const char* what;
  double off;  // rows the tracker's centre lies above where it was over the step
  bool kept;   // left as read (level at its middle row)
};

// A stave whose lines step 4 rows down over columns 100..299, which the
// tracker did not follow and, over the step, read `off` rows higher than
// elsewhere: the check cannot fit the step (its centre there is over a
// quarter space from the curve), so the curve comes out about `off` rows less
// level than the lines went in. Less than a tenth of a row worse is within
// what the measure wanders by and the curve stands; more, and the stave is
// left as read.
TEST(LevelGuardRules, WorseByMoreThanATenthIsLeftAsRead) {
  const MarginCase cases[] = {{"no worse", 0.0, false}, {"6 hundredths worse", 0.06, false},
                              {"14 hundredths worse", 0.14, true}};
  for (const MarginCase& c : cases) {
    SCOPED_TRACE(c.what);
    clear(W, H);
    for (int k = -2; k <= 2; ++k) {
      hline(100 + 12 * k, XL, 99);
      hline(104 + 12 * k, 100, 299);
      hline(100 + 12 * k, 300, XR);
    }
    one_stave([&](int x) { return (x >= 100 && x <= 299) ? 100 - c.off : 100.0; });
    guard_levels(pg, pg.z);
    EXPECT_EQ(pg.staves_kept, c.kept ? 1 : 0);
    if (c.kept) {
      EXPECT_EQ(bend(), 0.0);
    } else if (c.off > 0.0) {
      EXPECT_GT(bend(), 0.5 * c.off);
    }
  }
}

}  // namespace
