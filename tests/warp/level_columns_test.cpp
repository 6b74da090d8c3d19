// The level form's column kernels (SSE2, AVX2) against the level form one
// pixel at a time and against the general form: on fields made to break runs
// of pixels at every place (rows of cells changing inside a run, grey values
// that are not numbers or need care, sub-cells without area, rows of cells
// apart, narrow pages), the output bits, report text and exit status
// must be the same for every kernel and thread count. The kernels themselves
// must stop exactly at the pixels they cannot do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/fatal.hpp"
#include "warp/landing.hpp"
#include "warp/level_columns.hpp"
#include "warp/level_pixel.hpp"
#include "warp/walk.hpp"
#include "warp_run.hpp"

namespace {

using namespace warp_run;

struct Field {
  const char* name;
  int W, H;
  void (*fill)(int W, int H);
  double kernel_share;  // least share of the page's pixels the kernel takes
};

/// Rows of cells changing often along a row: landing rows sloping by about a
/// tenth of a row a column, steeper at the bottom, with a gentle bow.
void sloping(int W, int H, double slope) {
  level_field(W, H, [&](int r, int k) {
    return slope * k * (1 + 0.5 * r / H) + 0.3 * std::sin(0.2 * k + 0.1 * r) + 0.5;
  });
}

/// Landing rows on multiples of 1/8: corners right on row lines.
void stepped(int W, int H) {
  level_field(W, H, [](int r, int k) { return std::round((0.13 * k - 0.05 * r + 0.3) * 8) / 8; });
}

/// Grey values that need care at every lane position: not numbers, infinite,
/// huge, negative, signed zeros and subnormal.
void specials(int W, int H) {
  const float v[] = {kNaN, 3e38f, -3e38f, FLT_MAX, -FLT_MAX, 1e-41f, -1e-41f, 1e-45f,
                     -0.0f, 0.0f, kInf,   -kInf,  -40.0f};
  int n = 0;
  for (int r = 0; r < H; ++r)
    for (int k = (r * 3) % 7; k < W; k += 7) z[r][k] = v[n++ % 13];
}

/// Grey values whose shares round to zeros of either sign, with empty pixels
/// whose columns get only the zero pieces of their left neighbours.
void signed_zeros(int W, int H, unsigned seed) {
  std::mt19937 g(seed);
  for (int r = 0; r < H; ++r)
    for (int k = 0; k < W; ++k) {
      z[r][k] = static_cast<float>((uni(g) - 0.5) * 1.2e-44);
      if ((r % 2 == 0 && k % 3 == 1) || (r % 5 == 1 && k % 4 == 2)) z[r][k] = kNaN;
      if ((r + k) % 13 == 0) z[r][k] = -0.0f;
      if ((r + k) % 17 == 0) z[r][k] = 0.0f;
    }
}

/// Folds: at a few places the row below lands on the row above (sub-cells in
/// one row of cells without area) or past it.
void folds(int W, int H) {
  for (int r = 4; r + 1 < H; r += 6)
    for (int k = (r * 5) % 11 + 2; k < W; k += 11) zy[r + 1][k] = zy[r][k] - (k % 2 ? 1.0f : 1.25f);
}

/// Rows stretched apart: landing rows of neighbouring rows up to three rows
/// apart, corners of one pixel in rows of cells two apart.
void stretched(int W, int H) {
  level_field(W, H, [&](int r, int k) {
    const double s = 0.6 + 1.6 * (0.5 + 0.5 * std::sin(0.15 * k));
    return s * (r - H / 2.0) - (r - H / 2.0);
  });
}

const Field kFields[] = {
    {"rows_change_inside_runs", 67, 40, [](int W, int H) { grey(W, H, 31), sloping(W, H, 0.09); },
     0.4},
    {"rows_change_often", 53, 30, [](int W, int H) { grey(W, H, 32), sloping(W, H, 0.23); }, 0.12},
    {"stepped", 61, 40, [](int W, int H) { grey(W, H, 33), stepped(W, H); }, 0.4},
    {"grey_specials", 70, 50, [](int W, int H) { grey(W, H, 34), bent(W, H, 6), specials(W, H); },
     0.4},
    {"empty_rows_between", 64, 40,
     [](int W, int H) {
       // Rows pressed together, two of every three empty: cells that only
       // the zero pieces of one pixel start.
       grey(W, H, 41);
       level_field(W, H, [W](int r, int k) {
         return 2 - 0.4 * r + 0.08 * (W - k) + 0.15 * std::sin(0.3 * k);
       });
       for (int r = 0; r < H; ++r)
         for (int k = 0; k < W; ++k)
           if (r % 3 != 0) z[r][k] = kNaN;
     },
     0.04},
    {"signed_zero_pieces", 58, 40,
     [](int W, int H) { signed_zeros(W, H, 35), sloping(W, H, 0.05); }, 0.4},
    {"signed_zero_pieces_flat", 45, 30,
     [](int W, int H) { signed_zeros(W, H, 36), level_field(W, H, [](int, int) { return 0.25; }); },
     0.5},
    {"folds", 66, 50, [](int W, int H) { grey(W, H, 37), bent(W, H, 4), folds(W, H); }, 0.45},
    {"stretched", 50, 60, [](int W, int H) { grey(W, H, 38), stretched(W, H); }, 0.1},
    {"off_the_page", 41, 30,
     [](int W, int H) {
       // The right side lands off the bottom, the left side off the top.
       grey(W, H, 39);
       level_field(W, H, [&](int, int k) { return 0.15 * (k - W / 2) + 0.25; });
     },
     0.35},
    {"smooth_long", 203, 20, [](int W, int H) { grey(W, H, 40), bent(W, H, 3); }, 0.5},
};

/// Landing rows of page rows i - 1, i and i + 1 into y (three rows of W + 2,
/// entry c + 1 for column c, the side pads at 0 and W + 1): the page row plus
/// zy, in single precision.
void landing_rows(int i, int W, std::vector<double>& y) {
  y.resize(3 * (W + 2));
  for (int a = 0; a < 3; ++a)
    for (int c = 0; c <= W + 1; ++c)
      y[a * (W + 2) + c] = static_cast<float>(i - 1 + a) + zy[i - 1 + a][std::clamp(c - 1, 0, W - 1)];
}

// What a kernel did on a page.
struct Taken {
  long pixels = 0;     // pixels done
  bool stops = false;  // stopped more than four pixels before the end of a row
};

/// The pixels the kernel takes on the page's rows whose landing rows around
/// are level and inside, walked as the warp walks them (from pixel 1, one pixel
/// skipped where it stops). Writes into zo.
Taken kernel_takes(LevelColumns kernel, int W, int H) {
  Taken t;
  std::vector<RowFacts> facts;
  for (int r = 0; r < H; ++r) facts.push_back(row_facts(zx, zy, r, W, H, false));
  std::vector<double> y;
  for (int i = 1; i + 1 < H; ++i) {
    bool ok = true;
    for (int r = i - 1; r <= i + 1; ++r) ok &= facts[r].level && facts[r].inside;
    if (!ok) continue;
    landing_rows(i, W, y);
    const LevelRow row{{&y[0], &y[W + 2], &y[2 * (W + 2)]}, z[i], zo, W};
    for (int j = 1; j < W; ++j) {
      const int k = kernel(row, j);
      t.pixels += k - j;
      t.stops |= k + 4 < W;
      j = k;
    }
  }
  return t;
}

/// The kernels to compare: SSE2, AVX2 where the machine has it, and the best.
std::vector<std::pair<std::string, Vectors>> kernels() {
  std::vector<std::pair<std::string, Vectors>> v = {{"sse2", Vectors::sse2}, {"best", Vectors::best}};
  if (has_avx2()) v.push_back({"avx2", Vectors::avx2});
  return v;
}

TEST(WarpLevelColumns, EveryKernelAndThreadCountGivesTheOnePixelResult) {
  for (const Field& f : kFields) {
    f.fill(f.W, f.H);
    const Outcome one_pixel = run(f.W, f.H, {1, false, Vectors::none});
    expect_same(run(f.W, f.H, {1, true, Vectors::none}), one_pixel, f.W,
                std::string(f.name) + " general form");
    for (const auto& [name, v] : kernels())
      for (const int n : {1, 2, 3, 8})
        expect_same(one_pixel, run(f.W, f.H, {n, false, v}), f.W,
                    std::string(f.name) + " " + name + " threads " + std::to_string(n));
  }
}

TEST(WarpLevelColumns, NarrowPagesOfEveryWidth) {
  // Widths 1 to 9: rows shorter than one run, one run and a lane or two more.
  for (int W = 1; W <= 9; ++W) {
    const int H = 24;
    grey(W, H, 50 + W), bent(W, H, 3);
    z[10][W / 2] = kNaN, z[15][W - 1] = -0.0f, z[16][0] = -1e-44f;
    const Outcome one_pixel = run(W, H, {1, false, Vectors::none});
    expect_same(run(W, H, {1, true, Vectors::none}), one_pixel, W,
                "width " + std::to_string(W) + " general form");
    for (const auto& [name, v] : kernels())
      for (const int n : {1, 3})
        expect_same(one_pixel, run(W, H, {n, false, v}), W,
                    "width " + std::to_string(W) + " " + name + " threads " + std::to_string(n));
  }
}

TEST(WarpLevelColumns, TableDrivesTheKernelsIntoTheirRunsAndStops) {
  // The comparisons are only worth as much as the pixels the kernels take.
  for (const Field& f : kFields) {
    f.fill(f.W, f.H);
    for (const auto& [name, v] : kernels()) {
      const Taken t = kernel_takes(level_columns(v), f.W, f.H);
      EXPECT_GE(t.pixels, f.kernel_share * f.W * f.H) << f.name << " " << name;
      EXPECT_TRUE(t.stops) << f.name << " " << name;
    }
  }
  EXPECT_EQ(level_columns(Vectors::none), nullptr);
}

TEST(WarpLevelColumns, KernelStopsAtThePixelItCannotDo) {
  // Row 5 of a page whose landing rows are exact (multiples of 2^-10), the
  // row below landing a quarter row below it; then one change at column s.
  // The kernel, started at pixel 1, does every pixel before the first one that
  // change makes it leave.
  struct Case {
    const char* name;
    int s;
    int stop;  // the pixel left, relative to s
    void (*spoil)(int i, int s);
  };
  const Case cases[] = {
      {"nothing", 20, 0, [](int, int) {}},
      {"not a number", 21, 0, [](int i, int s) { z[i][s] = kNaN; }},
      {"infinite", 22, 0, [](int i, int s) { z[i][s] = kInf; }},
      {"minus infinite", 23, 0, [](int i, int s) { z[i][s] = -kInf; }},
      // The row below three rows lower from column s: pixel s - 1 already has
      // a corner two rows of cells from the others.
      {"rows apart", 24, -1,
       [](int i, int s) {
         for (int k = s; k < 60; ++k) zy[i + 1][k] += 3;
       }},
      // The row below a quarter row above the row at column s: the sub-cells
      // between columns s - 1 and s, in one row of cells, have no area.
      {"fold", 25, -1, [](int i, int s) { zy[i + 1][s] -= 0.5f; }},
  };
  const int W = 60, H = 12, i = 5;
  std::vector<double> y;
  for (const auto& [name, v] : kernels()) {
    const LevelColumns kernel = level_columns(v);
    for (const Case& c : cases) {
      grey(W, H, 60);
      level_field(W, H, [](int r, int k) { return std::round((0.6 + 0.002 * k + 0.001 * r) * 1024) / 1024; });
      for (int k = 0; k < W; ++k) zy[i + 1][k] = zy[i][k] - 0.75f;
      c.spoil(i, c.s);
      landing_rows(i, W, y);
      const LevelRow row{{&y[0], &y[W + 2], &y[2 * (W + 2)]}, z[i], zo, W};
      const int k = kernel(row, 1);
      if (c.stop == 0 && c.s == 20)
        EXPECT_GE(k, W - 5) << name << " " << c.name;  // no stop before the last run
      else
        EXPECT_EQ(k, c.s + c.stop) << name << " " << c.name;
    }
  }
}

TEST(WarpLevelColumns, KernelMatchesLevelPixelOnRandomRows) {
  // Three landing rows made up at random (exact multiples of 2^-10 around row
  // 100, sloping together, each a little more or less and with its own small
  // wave, neighbouring rows 0.5 to 1.5 rows apart) and a row of grey values with some that need care; the row
  // through the kernel (where it can, else level_pixel, as the walk does it)
  // against the row through level_pixel alone, into output rows 90 .. 120.
  constexpr int kRows = 30, kTop = 90;
  std::mt19937 g(77);
  std::vector<Landing> land(3 * (64 + 2));
  std::vector<double> y(3 * (64 + 2));
  std::vector<std::uint32_t> one_pixel(kRows * 65), with_kernel(kRows * 65);
  const float odd[] = {kNaN, kInf, -0.0f, 0.0f, -1e-44f, 1e-44f, -3e38f, 3e38f};
  std::string one_pixel_err, with_kernel_err;
  int runs = 0, noisy = 0;
  for (int t = 0; t < 400; ++t) {
    const int W = 2 + static_cast<int>(uni(g) * 62);
    const int n = W + 2;
    double base = 100 + uni(g);
    const double tilt = 0.3 * (uni(g) - 0.5);
    for (int a = 0; a < 3; ++a) {
      const double slope = tilt + 0.012 * (uni(g) - 0.5), wave = 0.05 * uni(g), phase = 6 * uni(g);
      for (int c = 0; c < W; ++c) {
        const double v = base + slope * c + wave * std::sin(0.4 * c + phase);
        y[a * n + c + 1] = std::round(v * 1024) / 1024;
      }
      y[a * n] = y[a * n + 1], y[a * n + W + 1] = y[a * n + W];
      for (int c = 0; c < n; ++c) land[a * n + c] = {static_cast<double>(c - 1), y[a * n + c], 0};
      base += 0.5 + uni(g);
    }
    for (int c = 0; c < W; ++c) {
      z[0][c] = static_cast<float>(40 * (uni(g) - 0.3));
      if (uni(g) < 0.08) z[0][c] = odd[g() % 8];
    }
    const Landing* rows[3] = {&land[0], &land[n], &land[2 * n]};
    const int r[3] = {4, 5, 6};
    const WarpPage pg{z, zx, zy, W, kSide};
    const LevelRow row{{&y[0], &y[n], &y[2 * n]}, z[0], zo, W};
    for (const auto& [name, v] : kernels()) {
      const LevelColumns kernel = level_columns(v);
      for (const bool use_kernel : {false, true}) {
        for (int k = 0; k < kRows; ++k)
          for (int c = 0; c <= W; ++c) zo[kTop + k][c] = kNaN;
        DirectSink out{zo};
        SharedCorner left = middle_right(rows, -1);
        testing::internal::CaptureStderr();
        try {
          for (int j = 0; j < W; ++j) {
            if (use_kernel && j > 0) {
              const int k = kernel(row, j);
              runs += k > j;
              if (k > j) left = middle_right(rows, k - 1), j = k;
            }
            const float zv = z[0][j];
            if (std::isnan(zv)) {
              left = middle_right(rows, j);
              continue;
            }
            if (j + 1 < W && std::isfinite(zv / 4))
              level_pixel<true>(rows, r, 5, j, zv, pg, out, left);
            else
              level_pixel<false>(rows, r, 5, j, zv, pg, out, left);
          }
        } catch (const RunEnd&) {
          // A fatal report: the text says so, and both ways must end alike.
        }
        (use_kernel ? with_kernel_err : one_pixel_err) = testing::internal::GetCapturedStderr();
        std::vector<std::uint32_t>& bits = use_kernel ? with_kernel : one_pixel;
        for (int k = 0; k < kRows; ++k) std::memcpy(&bits[k * 65], zo[kTop + k], 4 * 65);
      }
      ASSERT_EQ(one_pixel, with_kernel) << "row " << t << " width " << W << " " << name;
      ASSERT_EQ(one_pixel_err, with_kernel_err) << "row " << t << " width " << W << " " << name;
      noisy += !one_pixel_err.empty();
    }
  }
  EXPECT_GT(runs, 1000);  // the kernels really took part
  EXPECT_LT(noisy, 100);   // most rows are quiet
}

}  // namespace
