// The warp in bands of rows on several threads against one thread: output
// bits, report text and exit status must not depend on the count.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "warp/report.hpp"
#include "warp_run.hpp"

namespace {

using namespace warp_run;

struct Field {
  const char* name;
  int W, H;
  void (*fill)(int W, int H);
  int status;  // expected exit status, -1 for a finished walk
};

/// Per-pixel jitter in both directions with holes: reports all over the page.
void rough(int W, int H, unsigned seed) {
  std::mt19937 g(seed);
  for (int r = 0; r < H; ++r)
    for (int k = 0; k < W; ++k) {
      zx[r][k] = static_cast<float>(0.3 * uni(g) - 0.15);
      zy[r][k] = static_cast<float>(0.9 * uni(g) - 0.45);
    }
  z[H / 3][4] = kNaN, zy[H / 2][7] = kNaN, z[2 * H / 3][9] = kInf;
}

/// The page turned by angle t about its middle: bands reach far into each other.
void spin(int W, int H, double t) {
  for (int r = 0; r < H; ++r)
    for (int k = 0; k < W; ++k) {
      const double u = k - W / 2.0, v = r - H / 2.0;
      zx[r][k] = static_cast<float>(std::cos(t) * u - std::sin(t) * v - u);
      zy[r][k] = static_cast<float>(std::sin(t) * u + std::cos(t) * v - v);
    }
}

/// One pixel of row `row` lands three rows lower: the run ends there.
void torn(int W, int H, int row) {
  bent(W, H, 4);
  zy[row][W / 2] += 3;
}

const Field kFields[] = {
    {"bent", 120, 120, [](int W, int H) { grey(W, H, 1), bent(W, H, 14); }, -1},
    {"bent_upward", 120, 120, [](int W, int H) { grey(W, H, 2), bent(W, H, -14); }, -1},
    {"tilted", 80, 120, [](int W, int H) { grey(W, H, 3), bent(W, H, 10), tilt(W, H, 0.5, -0.3); }, -1},
    {"rough", 60, 90, [](int W, int H) { grey(W, H, 4), rough(W, H, 4); }, -1},
    {"sloped", 80, 100,
     [](int W, int H) {
       // Rows sloping across the page: corners across row lines on every band.
       grey(W, H, 11);
       level_field(W, H, [&](int r, int k) { return 0.2 * (k - W / 2) * std::cos(3.14159 * r / H) + 2; });
       z[30][7] = kNaN, z[55][40] = kInf, z[70][12] = -5;
     },
     -1},
    {"spin", 40, 60, [](int W, int H) { grey(W, H, 5), spin(W, H, 0.3); }, -1},
    {"torn_top", 50, 80, [](int W, int H) { grey(W, H, 6), torn(W, H, 3); }, 1},
    {"torn_middle", 50, 80, [](int W, int H) { grey(W, H, 7), torn(W, H, 41); }, 1},
    {"torn_bottom", 50, 80, [](int W, int H) { grey(W, H, 8), torn(W, H, 76); }, 1},
    {"torn_rough", 60, 90, [](int W, int H) { grey(W, H, 9), rough(W, H, 9), zy[70][30] = 4; }, 1},
    {"turned", 40, 60, [](int W, int H) { grey(W, H, 10), spin(W, H, 1.2); }, 1},
};

TEST(WarpBands, EveryThreadCountGivesTheSingleThreadResult) {
  for (const Field& f : kFields) {
    for (const bool general : {false, true}) {
      f.fill(f.W, f.H);
      const Outcome one = run(f.W, f.H, {1, general});
      EXPECT_EQ(one.status, f.status) << f.name;
      for (const int n : {2, 3, 8}) {
        const Outcome many = run(f.W, f.H, {n, general});
        expect_same(one, many, f.W,
                    std::string(f.name) + (general ? " general" : " level") + " threads " +
                        std::to_string(n));
      }
    }
  }
}

TEST(WarpBands, RoughFieldReportsAFewThenCountsTheRest) {
  // Reports come in row order, the first band's first; a page prints
  // REPORTS_SHOWN of them in full and counts the rest in one line, the same
  // for any thread count, and never waits for a key.
  const Field& f = kFields[3];
  f.fill(f.W, f.H);
  const Outcome one = run(f.W, f.H, {1, false});
  const Outcome o = run(f.W, f.H, {3, false});
  expect_same(one, o, f.W, "rough, 1 and 3 threads");
  std::size_t shown = 0;
  for (std::size_t at = o.err.find("Something Wrong...: "); at != std::string::npos;
       at = o.err.find("Something Wrong...: ", at + 1))
    shown++;
  EXPECT_EQ(shown, static_cast<std::size_t>(REPORTS_SHOWN));
  const std::size_t first = o.err.find("Something Wrong...: ");
  ASSERT_NE(first, std::string::npos);
  int j0, i0;
  ASSERT_EQ(std::sscanf(o.err.c_str() + first, "Something Wrong...: %d %d", &j0, &i0), 2);
  EXPECT_LT(i0, f.H / 3);
  long more = 0;
  const std::size_t tail = o.err.rfind("... and ");
  ASSERT_NE(tail, std::string::npos) << o.err;
  ASSERT_EQ(std::sscanf(o.err.c_str() + tail, "... and %ld more warp diagnostics on this page", &more), 1);
  EXPECT_GT(more, 10);
  EXPECT_EQ(o.err.substr(tail), "... and " + std::to_string(more) + " more warp diagnostics on this page\n");
}

TEST(WarpBands, NoThreadCountMeansOnePerCoreWithTheSameResult) {
  const Field& f = kFields[0];
  f.fill(f.W, f.H);
  expect_same(run(f.W, f.H, {1, false}), run(f.W, f.H, {0, false}), f.W, "threads 0");
}

}  // namespace
