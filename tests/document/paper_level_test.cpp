// paper_level against a plane of known paper: a lamp's slope, staff lines,
// a black block and a black border.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "document/document.hpp"

using namespace stavefix;

namespace {

constexpr int W = 640, H = 480;

double paper_at(int x, int y) { return 20.0 + 70.0 * x / W + 20.0 * y / H; }

struct Plane {
  std::vector<float> v = std::vector<float>(static_cast<std::size_t>(W) * H);
  PlaneRows rows() { return PlaneRows(v.data(), W); }
};

bool in_block(int x, int y) { return x >= 300 && x < 520 && y >= 180 && y < 300; }
bool in_border(int x, int) { return x < 30; }

/// Paper with staff lines (two rows of every ten, like a dense page), a
/// black block of a title's size and a black border at the left.
Plane page() {
  Plane p;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const bool ink = y % 10 < 2 || in_block(x, y) || in_border(x, y);
      p.v[static_cast<std::size_t>(y) * W + x] = ink ? 255.0f : static_cast<float>(paper_at(x, y));
    }
  return p;
}

}  // namespace

// The map follows the slope on the paper, and under the block and the
// border it takes the paper around them, not their black.
TEST(PaperLevel, FollowsPaperAndIgnoresBlackAreas) {
  Plane p = page();
  for (int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    const PaperMap m = paper_level(p.rows(), W, H, threads);
    double worst_paper = 0.0, worst_block = 0.0, worst_border = 0.0;
    for (int y = 0; y < H; y += 3)
      for (int x = 0; x < W; x += 3) {
        const double e = std::fabs(m.at(x, y) - paper_at(x, y));
        if (in_block(x, y)) worst_block = std::max(worst_block, e);
        else if (in_border(x, y)) worst_border = std::max(worst_border, e);
        else worst_paper = std::max(worst_paper, e);
      }
    EXPECT_LE(worst_paper, 6.0);
    EXPECT_LE(worst_block, 10.0);
    EXPECT_LE(worst_border, 10.0);
    EXPECT_NEAR(m.page_paper, paper_at(W / 2, H / 2), 15.0);
  }
}

// Cleaning that plane: paper 0 everywhere, ink, the block and the border
// stay black right to their edges (no grey halo inside them).
TEST(PaperLevel, CleanedPlaneIsWhitePaperAndBlackInk) {
  Plane p = page();
  const PaperMap m = paper_level(p.rows(), W, H, 2);
  clean_paper(p.rows(), W, H, m, 2);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const float v = p.v[static_cast<std::size_t>(y) * W + x];
      const bool ink = y % 10 < 2 || in_block(x, y) || in_border(x, y);
      if (ink) ASSERT_GE(v, 250.0f) << x << "," << y;
      else ASSERT_LE(v, 1.0f) << x << "," << y;
    }
}

// Samples without a value (where the warp put nothing) are no paper: a
// plane half NaN measures its other half, and NaN stays NaN.
TEST(PaperLevel, EmptySamplesAreSkipped) {
  Plane p = page();
  for (int y = 0; y < H; ++y)
    for (int x = W / 2; x < W; ++x) p.v[static_cast<std::size_t>(y) * W + x] = NAN;
  const PaperMap m = paper_level(p.rows(), W, H, 1);
  for (int y = 40; y < H; y += 40) EXPECT_NEAR(m.at(100, y), paper_at(100, y), 6.0) << y;
  clean_paper(p.rows(), W, H, m, 1);
  EXPECT_TRUE(std::isnan(p.v[static_cast<std::size_t>(H / 2) * W + W - 1]));
}
