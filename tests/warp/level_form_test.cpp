// The level form of the warp against the general form: on a table of fields
// without tilt (and a tilted one, where no row is level), both must give the
// same output bits, report text and exit status.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "warp/walk.hpp"
#include "warp_run.hpp"

namespace {

using namespace warp_run;

struct Field {
  const char* name;
  int W, H;
  void (*fill)(int W, int H);
  double level_rows;  // least share of level rows, so the level form is really used
};

/// Random displacement of each pixel up to j rows, no horizontal motion.
void jitter(int W, int H, double j, unsigned seed) {
  std::mt19937 g(seed);
  level_field(W, H, [&](int, int) { return j * (2 * uni(g) - 1); });
}

/// Rows sloping across the page by up to `slope` rows a column about its
/// middle column, one way at the top and the other way at the bottom, moved
/// `lift` rows up; landing rows rounded to multiples of `step` when it is not
/// 0. Many sub-cells then have one corner across a row line from the other
/// three (the line leaves through their top or bottom edge), each of the four ways.
void sloped(int W, int H, double slope, double lift, double step) {
  level_field(W, H, [&](int r, int k) {
    const double y = slope * (k - W / 2) * std::cos(3.14159 * r / (H - 1)) - lift;
    return step > 0 ? std::round(y / step) * step : y;
  });
}

/// Grey values that need care: not a number, infinite, negative, huge, signed
/// zero and subnormal, spread over the page.
void special_greys(int W, int H) {
  const float v[] = {kNaN, kInf, -kInf, -40.0f, 3e38f, -3e38f, -0.0f, 0.0f, 1e-41f, -1e-41f};
  int n = 0;
  for (int r = 1; r < H; r += 3)
    for (int k = (r * 7) % 5; k < W; k += 5) z[r][k] = v[n++ % 10];
}

const Field kFields[] = {
    {"corners_across", 70, 60,
     [](int W, int H) { grey(W, H, 16), sloped(W, H, 0.3, -2, 0), special_greys(W, H); }, 0.8},
    {"corners_across_quantised", 70, 60,
     [](int W, int H) { grey(W, H, 17), sloped(W, H, 0.35, -2, 0.125), special_greys(W, H); },
     0.8},
    {"corners_across_tiny", 50, 40,
     [](int W, int H) {
       std::mt19937 g(18);
       for (int r = 0; r < H; ++r)
         for (int k = 0; k < W; ++k) z[r][k] = static_cast<float>((uni(g) - 0.5) * 3e-44);
       sloped(W, H, 0.25, -2, 0.25);
     },
     0.8},
    {"corners_across_signed_zeros", 60, 50,
     [](int W, int H) {
       // Grey values whose shares round to zeros of either sign in the cells.
       std::mt19937 g(23);
       for (int r = 0; r < H; ++r)
         for (int k = 0; k < W; ++k) z[r][k] = static_cast<float>((uni(g) - 0.5) * 1.2e-44);
       sloped(W, H, 0.3, -2, 0);
     },
     0.8},
    {"corners_across_holes", 60, 50,
     [](int W, int H) {
       // Every other column empty: its cells get nothing but the +0 pieces of
       // the right halves beside them, which start them.
       grey(W, H, 21), sloped(W, H, 0.3, -2, 0);
       for (int r = 0; r < H; ++r)
         for (int k = 1; k < W; k += 2) z[r][k] = kNaN;
       for (int r = 0; r < H; r += 4) z[r][r % W & ~1] = -1e-44f;
     },
     0.8},
    {"page_edges_exact", 30, 24,
     [](int W, int H) {
       // The two top rows land on row -1 exactly, the two bottom ones at H - 0.5
       // and H - 0.25: corners half a row above the page, and on its last line.
       grey(W, H, 22);
       level_field(W, H, [H](int r, int k) {
         const double tail[] = {H - 6.0, H - 4.0, H - 2.0, H - 0.5, H - 0.25};
         double land = r - 2 + (k % 3) * 0.25;  // the landing row
         if (r <= 1) land = -1;
         else if (r <= 3) land = r - 2;
         else if (r >= H - 5) land = tail[r - (H - 5)];
         return land - r;
       });
     },
     0.9},
    {"corners_across_edges", 40, 30,
     [](int W, int H) {
       // Rows lifted off the top at the left and pushed off the bottom at the
       // right, the last column's right halves landing on the page's edge.
       grey(W, H, 19);
       level_field(W, H, [](int, int k) { return 0.31 * k - 5.25; });
       special_greys(W, H);
     },
     0.7},
    {"corners_across_torn", 50, 40,
     [](int W, int H) {
       grey(W, H, 20), sloped(W, H, 0.3, -2, 0);
       zy[25][20] += 3;
     },
     0.8},
    {"smooth", 90, 120, [](int W, int H) { grey(W, H, 1), bent(W, H, 8); }, 0.95},
    {"quantised", 90, 120,
     [](int W, int H) {
       grey(W, H, 2), bent(W, H, 8);
       for (int r = 0; r < H; ++r)
         for (int k = 0; k < W; ++k) zy[r][k] = std::round(zy[r][k] * 4) / 4;
     },
     0.95},
    {"half_steps", 40, 30,
     [](int W, int H) {
       grey(W, H, 3);
       level_field(W, H, [](int r, int k) { return (r / 7 + k / 5) % 3 * 0.5 + 1; });
     },
     0.9},
    {"jittery", 60, 50, [](int W, int H) { grey(W, H, 4), jitter(W, H, 0.45, 4); }, 0.9},
    {"folding", 60, 50, [](int W, int H) { grey(W, H, 5), jitter(W, H, 0.5, 5); }, 0.9},
    {"steep", 50, 40,
     [](int W, int H) {
       grey(W, H, 6);
       level_field(W, H, [](int r, int k) { return 0.8 * k - 0.6 * r + 0.21; });
     },
     0.9},
    {"tiny", 40, 30,
     [](int W, int H) {
       grey(W, H, 7);
       std::mt19937 g(7);
       level_field(W, H, [&](int r, int k) { return ((r + k) % 2 ? 1e-30 : -1e-30) + (r % 3) * 0.25; });
       // Grey values near zero: subnormal, negative and signed zeros.
       for (int r = 0; r < H; ++r)
         for (int k = 0; k < W; ++k) z[r][k] = static_cast<float>((uni(g) - 0.6) * 1e-38);
       z[5][5] = -0.0f, z[6][6] = 0.0f;
     },
     0.9},
    {"holes_subnormal", 40, 30,
     [](int W, int H) {
       // Cells that only zero-area pieces start, and signed zeros left by
       // shares too small for single precision.
       std::mt19937 g(14);
       for (int r = 0; r < H; ++r)
         for (int k = 0; k < W; ++k)
           z[r][k] = (r * W + k) % 7 == 3 ? kNaN : static_cast<float>((uni(g) - 0.5) * 2.4e-44);
       level_field(W, H, [](int r, int k) { return 0.3 + 0.001 * (r % 5) + 0.002 * (k % 3); });
     },
     0.9},
    {"squeezed_holes", 40, 60,
     [](int W, int H) {
       // Rows pressed to half their height: whole pixels inside one output row.
       std::mt19937 g(15);
       for (int r = 0; r < H; ++r)
         for (int k = 0; k < W; ++k)
           z[r][k] = (r * W + k) % 5 == 2 ? kNaN : static_cast<float>(-uni(g) * 1.2e-44);
       level_field(W, H, [](int r, int k) { return 2 - 0.5 * r + 0.01 * k; });
     },
     0.9},
    {"grey_specials", 50, 40,
     [](int W, int H) {
       grey(W, H, 8), bent(W, H, 5);
       z[3][4] = kNaN, z[10][10] = -40, z[11][3] = kInf, z[14][14] = 3e38f, z[15][15] = -kInf;
       z[20][20] = -0.0f, z[21][21] = -3e38f;
       zy[30][12] = kNaN;
     },
     0.85},
    {"off_the_page", 40, 30,
     [](int W, int H) {
       grey(W, H, 9);
       level_field(W, H, [&](int r, int k) { return -2.5 + 5.0 * r / (H - 1) + 0.01 * k; });
     },
     0.9},
    {"narrow", 1, 40, [](int W, int H) { grey(W, H, 10), bent(W, H, 3), jitter(W, H, 0.3, 10); }, 0.9},
    {"two_columns", 2, 40, [](int W, int H) { grey(W, H, 11), jitter(W, H, 0.3, 11); }, 0.9},
    {"torn", 30, 30,
     [](int W, int H) {
       grey(W, H, 12), bent(W, H, 2);
       zy[17][9] += 3;
     },
     0.8},
    {"tilted", 60, 50, [](int W, int H) { grey(W, H, 13), bent(W, H, 6), tilt(W, H, 0.3, -0.2); }, 0},
};

TEST(WarpLevelForm, SameBitsReportsPausesAndStatusAsTheGeneralForm) {
  for (const Field& f : kFields) {
    f.fill(f.W, f.H);
    int level = 0;
    for (int r = 0; r < f.H; ++r) level += row_facts(zx, zy, r, f.W, f.H, false).level;
    EXPECT_GE(level, f.level_rows * f.H) << f.name;
    const Outcome general = run(f.W, f.H, {1, true});
    const Outcome fast = run(f.W, f.H, {1, false});
    expect_same(general, fast, f.W, f.name);
  }
}

TEST(WarpLevelForm, TableCoversQuietNoisyAndFatalRuns) {
  // The table is only worth as much as the paths it drives: some field must
  // report, one must end the run, and most finish quietly.
  int noisy = 0, fatal = 0, quiet = 0;
  for (const Field& f : kFields) {
    f.fill(f.W, f.H);
    const Outcome o = run(f.W, f.H, {1, false});
    noisy += !o.err.empty() && o.status != 1;
    fatal += o.status == 1;
    quiet += o.err.empty();
  }
  EXPECT_GE(noisy, 2);
  EXPECT_EQ(fatal, 2);
  EXPECT_GE(quiet, 5);
}

TEST(WarpLevelForm, RowFactsTellLevelRowsAndRowsInsideThePage) {
  // Four columns of a page of 8 rows; every column but one lands one row down.
  struct Case {
    float dx, dy;
    int row;
    bool level, inside;
  };
  const Case cases[] = {
      {0, 0, 0, true, true},        {0, 0.25f, 3, true, true},   {-0.0f, 0.5f, 1, true, true},
      {0.001f, 0, 3, false, false}, {0, 0.3f, 0, false, false},  {0, -0.5f, 1, false, false},
      {0, kNaN, 2, false, false},   {kNaN, 0, 2, false, false},  {0, 2e6f, 2, false, false},
      {0, -1.5f, 1, false, false},  {0, -2.0f, 1, true, false},  {0, 1e-30f, 5, true, true},
      {0, 4.25f, 3, true, true},    {0, 4.5f, 3, true, false},   {0, -1.0f, 0, true, false},
  };
  for (const Case& c : cases) {
    for (int k = 0; k < 4; ++k) zx[c.row][k] = 0, zy[c.row][k] = 1;
    zx[c.row][2] = c.dx, zy[c.row][2] = c.dy;
    const RowFacts f = row_facts(zx, zy, c.row, 4, 8, false);
    EXPECT_EQ(f.level, c.level) << c.dx << " " << c.dy << " row " << c.row;
    EXPECT_EQ(f.inside, c.inside) << c.dx << " " << c.dy << " row " << c.row;
  }
}

}  // namespace
