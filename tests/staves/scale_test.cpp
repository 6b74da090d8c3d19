// Tests of the staff scale (measured against generated pages of known line
// thickness and spacing), of the factor detection works at, of the
// resampled plane (a line's row survives the round trip), of the five
// lines' consensus and of detection's last check against them.
#include <vector>

#include "draw.hpp"
#include "pagegen/pagegen.hpp"
#include "staves/consensus.hpp"
#include "staves/scale.hpp"

namespace {

using namespace testdraw;

// A generated page's darkness (255 - brightness) in a plane of its own.
struct GenPlane {
  int W = 0, H = 0;
  std::vector<float> v;
  PlaneRows rows() { return {v.data(), W}; }
};

GenPlane darkness(const pagegen::Page& page) {
  GenPlane g;
  g.W = page.width;
  g.H = page.height;
  g.v.resize(page.grey.size());
  for (std::size_t i = 0; i < page.grey.size(); ++i) g.v[i] = 255.0f - page.grey[i];
  return g;
}

struct ScaleCase {
  const char* what;
  int width, height, staves;
  double spacing, thickness;
  bool scaled;  // detection needs another scale
};

// Known thickness and spacing (pagegen draws lines of exactly that height at
// that distance, with notes and text around them): the measure finds them
// within a row, every stave is seen, and the page is resampled exactly when
// it lies outside the detector's own range.
TEST(Scale, MeasuredFromGeneratedPages) {
  const ScaleCase cases[] = {
      {"300 dpi", 1240, 1754, 8, 12, 2, false},
      {"300 dpi A4", 2480, 3508, 12, 24, 3, false},
      {"120 dpi dense", 992, 1403, 14, 5.9, 1, true},
      {"100 dpi", 827, 1169, 10, 8, 1, false},
      {"600 dpi, 7-px lines", 2480, 3508, 7, 39, 7, true},
      {"600 dpi, 8-px lines", 2480, 3508, 7, 44, 8, true},
      {"spacing 80", 3000, 4200, 4, 80, 8, true},
  };
  for (const ScaleCase& c : cases) {
    SCOPED_TRACE(c.what);
    pagegen::PageParams p;
    p.width = c.width, p.height = c.height, p.staves = c.staves;
    p.spacing = c.spacing, p.thickness = c.thickness, p.seed = 3;
    ASSERT_EQ(pagegen::check_params(p), "");
    GenPlane g = darkness(pagegen::make_page(p));
    const StaffScale sc = measure_scale(g.rows(), g.W, g.H);
    EXPECT_NEAR(sc.thickness, c.thickness, 1.0);
    EXPECT_NEAR(sc.spacing, c.spacing, 1.0);
    EXPECT_EQ(sc.staves, c.staves);
    EXPECT_EQ(detect_factor(sc) != 1.0, c.scaled) << detect_factor(sc);
    if (c.scaled) {
      // The standard scale: spacing near 20, lines no thicker than 3.5 rows.
      const double f = detect_factor(sc);
      EXPECT_LE(sc.spacing * f, 20.0 + 1e-9);
      EXPECT_LE(sc.thickness * f, 3.5 + 1e-9);
      EXPECT_GE(sc.spacing * f, 10.0);
    }
  }
}

// A page without dark runs has no scale and is detected as it is.
TEST(Scale, BlankPageHasNone) {
  clear(300, 200);
  const StaffScale sc = measure_scale(pg.z, 300, 200);
  EXPECT_EQ(sc.thickness, 0.0);
  EXPECT_EQ(sc.staves, 0);
  EXPECT_EQ(detect_factor(sc), 1.0);
}

// Resampling by f and mapping the rows back: a line's darkness-weighted row
// on the resampled plane, taken back by (v + 0.5) / f - 0.5, is the line's
// row on the page, for lines at every fraction of a cell. A page of one grey
// stays that grey (the taps of each cell sum to one).
TEST(Scale, ResampledLineKeepsItsRow) {
  const int W = 40, H = 400;
  for (double f : {0.25, 0.4, 0.5, 0.72, 2.0, 3.4}) {
    for (int y0 = 150; y0 < 158; ++y0) {
      SCOPED_TRACE(testing::Message() << "f " << f << " line at " << y0);
      clear(W, H);
      for (int y = y0; y < y0 + 4; ++y) hline(y, 0, W - 1, 200.0f);  // rows y0..y0+3
      const int W2 = scaled_size(W, f), H2 = scaled_size(H, f);
      std::vector<float> out(static_cast<std::size_t>(W2) * H2, -1.0f);
      resample_plane(pg.z, W, H, f, 1.0, {out.data(), W2}, 1);
      double sum = 0, moment = 0;
      for (int y = 0; y < H2; ++y) {
        sum += out[static_cast<std::size_t>(y) * W2 + W2 / 2];
        moment += out[static_cast<std::size_t>(y) * W2 + W2 / 2] * y;
      }
      ASSERT_GT(sum, 0.0);
      EXPECT_NEAR((moment / sum + 0.5) / f - 0.5, y0 + 1.5, 0.05);
    }
  }
  clear(W, H);
  for (int y = 0; y < H; ++y) hline(y, 0, W - 1, 90.0f);
  const int W2 = scaled_size(W, 0.3), H2 = scaled_size(H, 0.3);
  std::vector<float> out(static_cast<std::size_t>(W2) * H2);
  resample_plane(pg.z, W, H, 0.3, 1.0, {out.data(), W2}, 2);
  for (float v : out) ASSERT_NEAR(v, 90.0f, 1e-3f);
}

// A line thinner than a resampled cell keeps the line test's darkness with
// its gain, capped at black.
TEST(Scale, ThinLineGain) {
  EXPECT_EQ(thin_line_gain(7, 0.5), 1.0);
  EXPECT_DOUBLE_EQ(thin_line_gain(1, 0.4), 2.5);
  EXPECT_EQ(thin_line_gain(0, 0.4), 1.0);
  clear(20, 100);
  hline(50, 0, 19);  // one row of 255
  std::vector<float> out(static_cast<std::size_t>(scaled_size(20, 0.4)) * scaled_size(100, 0.4));
  resample_plane(pg.z, 20, 100, 0.4, thin_line_gain(1, 0.4), {out.data(), scaled_size(20, 0.4)}, 1);
  float peak = 0;
  for (float v : out) peak = std::max(peak, v);
  EXPECT_GT(peak, 64.0f);
  EXPECT_LE(peak, 255.0f);
}

// Five one-row lines `spacing` rows apart centred on row `centre`, over
// columns x0..x1.
void five_lines(double centre, double spacing, int x0, int x1) {
  for (int k = -2; k <= 2; ++k) hline(static_cast<int>(std::lround(centre + k * spacing)), x0, x1);
}

/// A line two rows thick at rows y, y + 1 across the page.
void thick2(int y, int W) {
  hline(y, 0, W - 1);
  hline(y + 1, 0, W - 1);
}

// Beams stacked between thin lines, more of them than a stave has spaces:
// the spacing is read between thin runs only (a beam is more than twice a
// line's height), so it is the stave's 12 rows, not the beams' 9.
TEST(Scale, SpacingReadBetweenThinRunsOnly) {
  const int W = 200, H = 400;
  clear(W, H);
  for (int k = 0; k < 5; ++k) thick2(40 + 12 * k, W);
  for (int i = 0; i < 8; ++i) {
    thick2(140 + 18 * i, W);
    for (int r = 0; r < 6; ++r) hline(149 + 18 * i + r, 0, W - 1);  // a beam six rows tall
  }
  const StaffScale sc = measure_scale(pg.z, W, H);
  EXPECT_NEAR(sc.thickness, 2.0, 1e-9);
  EXPECT_NEAR(sc.spacing, 12.0, 1e-9);
  EXPECT_EQ(sc.staves, 1);
}

// Chains of four to six lines at the spacing are staves (a line hidden all
// along, or a ledger line added), longer ones are hatching: a stave of five,
// one of four and a hatch of eight lines read as two staves.
TEST(Scale, StavesAreChainsOfFourToSix) {
  const int W = 200, H = 600;
  clear(W, H);
  for (int k = 0; k < 5; ++k) thick2(40 + 12 * k, W);
  for (int k = 0; k < 4; ++k) thick2(200 + 12 * k, W);
  for (int k = 0; k < 8; ++k) thick2(350 + 12 * k, W);
  const StaffScale sc = measure_scale(pg.z, W, H);
  EXPECT_NEAR(sc.spacing, 12.0, 1e-9);
  EXPECT_EQ(sc.staves, 2);
}

struct ConsensusCase {
  const char* what;
  double drawn_spacing;  // the lines as drawn, centred on row 100
  double asked;          // where the stave (spacing 12) is said to be
  int blots;             // 1: a head in one line's window, 2: in a space, in two windows; 3: lines hidden
  bool found;
};

// The centre the lines agree on: exact for lines where the stave is said to
// be or a few rows off, with a spacing a row wider than the stave's, and
// with a head on one or two lines; nothing when three lines are hidden.
TEST(Consensus, LinesAgreeOnTheCentre) {
  const ConsensusCase cases[] = {
      {"on the lines", 12, 100, 0, true},
      {"3 rows above", 12, 97, 0, true},
      {"2 rows below", 12, 102, 0, true},
      {"spacing 13 for 12", 13, 100, 0, true},
      {"a head on one line", 12, 100, 1, true},
      {"a head between two lines", 12, 99, 2, true},
      {"three lines hidden", 12, 100, 3, false},
  };
  for (const ConsensusCase& c : cases) {
    SCOPED_TRACE(c.what);
    clear(10, 200);
    five_lines(100, c.drawn_spacing, 0, 9);
    if (c.blots == 1) {
      for (int r = 78; r <= 80; ++r) hline(r, 0, 9);  // below the top line (row 76)
    } else if (c.blots == 2) {
      for (int r = 91; r <= 97; ++r) hline(r, 0, 9);  // the space between rows 88 and 100
    } else if (c.blots == 3) {
      for (int y : {76, 88, 100}) hline(y, 0, 9, 0.0f);  // three lines gone
    }
    double d = 99;
    EXPECT_EQ(line_consensus(pg.z, 5, 200, c.asked, 12, 5, 0.5, 3, &d), c.found);
    if (c.found) {
      EXPECT_NEAR(c.asked + d, 100.0, 1e-9) << d;
    }
  }
}

struct RequiredCase {
  const char* what;
  int hidden;      // lines taken away, from the top
  int moved;       // the bottom line drawn this many rows low
  double tol;      // rows a line may stray from the others' straight line
  int min_lines;   // lines the consensus needs
  bool found;
  bool exact;      // the offset exact (the lines kept all clean)
};

// The lines a consensus needs and how far one may stray: one line hidden is
// enough for four but not five; a line two rows off is left out at a tolerance
// of half a row (the other four still exact) and kept at one and a half
// (pulling the centre a little); two lines hidden leave three.
TEST(Consensus, RequiredLinesAndTolerance) {
  const RequiredCase cases[] = {
      {"five clean, five needed", 0, 0, 0.5, 5, true, true},
      {"one hidden, five needed", 1, 0, 0.5, 5, false, false},
      {"one hidden, four needed", 1, 0, 0.5, 4, true, true},
      {"two hidden, four needed", 2, 0, 0.5, 4, false, false},
      {"two hidden, three needed", 2, 0, 0.5, 3, true, true},
      {"one two rows off, five needed", 0, 2, 0.5, 5, false, false},
      {"one two rows off, four needed", 0, 2, 0.5, 4, true, true},
      {"one two rows off, loose tolerance", 0, 2, 1.5, 5, true, false},
  };
  for (const RequiredCase& c : cases) {
    SCOPED_TRACE(c.what);
    clear(10, 200);
    five_lines(100, 12, 0, 9);
    for (int k = 0; k < c.hidden; ++k) hline(76 + 12 * k, 0, 9, 0.0f);
    if (c.moved) {
      hline(124, 0, 9, 0.0f);
      hline(124 + c.moved, 0, 9);
    }
    double d = 99;
    EXPECT_EQ(line_consensus(pg.z, 5, 200, 100, 12, 5, c.tol, c.min_lines, &d), c.found);
    if (c.found && c.exact) {
      EXPECT_NEAR(d, 0.0, 1e-9);
    } else if (c.found) {
      EXPECT_GT(std::fabs(d), 0.01);
      EXPECT_LT(std::fabs(d), 0.5);
    }
  }
}

// Detection's last check on a level stave whose curve was bent by hand (as a
// tracker that followed a beam leaves it): the curve ends within a fifth of a
// row of the lines, or the stave is left level where it was read. Either
// way the field would move no line by more than that.
TEST(LevelGuard, BentCurveOfALevelStave) {
  const int W = 800, H = 200;
  for (double bump : {1.0, 2.5}) {
    SCOPED_TRACE(bump);
    fresh_run();
    clear(W, H);
    five_lines(100, 12, 50, W - 51);
    pg.stave_count = 1;
    pg.xl[0] = 50;
    pg.xr[0] = W - 51;
    pg.spacing[0] = 12;
    pg.line_thickness = 1;
    for (int x = 0; x < W; ++x) {
      const bool in = x >= 50 && x <= W - 51;
      // A bump over columns 100..300, like a beam the curve rode along.
      const double b = (x > 100 && x < 300) ? bump * std::sin((x - 100) * 3.14159265 / 200) : 0.0;
      pg.measured_centre[0][x] = in ? 100 + b : NAN;
    }
    smooth_stave(pg, 0);
    guard_levels(pg, pg.z);
    const double mid = pg.smooth_centre[0][W / 2];
    double worst = 0;
    for (int x = 50; x <= W - 51; ++x) worst = std::max(worst, std::fabs((pg.smooth_centre[0][x] - mid)));
    EXPECT_EQ(pg.staves_refit + pg.staves_kept, 1);
    EXPECT_LT(worst, 0.2) << "refit " << pg.staves_refit << " kept " << pg.staves_kept;
  }
}

}  // namespace
