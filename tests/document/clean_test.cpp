// --clean: even white paper and ink that stays ink, measured on generated
// pages whose staves and light are known (the generator's truth, not the
// cleaner's own map).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "document_util.hpp"

namespace gen = stavefix::pagegen;
using doctest::finish;
using doctest::opts;
using stavefix::Crop;

namespace {

constexpr int SEGMENTS = 8;  // pieces of a stave's length measured apart

int median(std::vector<int> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

// Paper and ink of a level page's staves: per stave and per eighth of its
// length, the median brightness midway between neighbouring lines (paper)
// and the median of each column's darkest pixel on a line (ink).
struct Tones {
  std::vector<int> paper, ink;
  int paper_median() const { return median(paper); }
  int paper_spread() const {
    return *std::max_element(paper.begin(), paper.end()) - *std::min_element(paper.begin(), paper.end());
  }
  int ink_worst() const { return *std::max_element(ink.begin(), ink.end()); }
};

Tones tones(const doctest::Result& r, const gen::Page& truth) {
  Tones t;
  for (const gen::StaveTruth& s : truth.staves) {
    const int len = s.x_right - s.x_left + 1;
    for (int k = 0; k < SEGMENTS; ++k) {
      std::vector<int> paper, ink;
      for (int x = s.x_left + len * k / SEGMENTS; x < s.x_left + len * (k + 1) / SEGMENTS; ++x) {
        for (int l = 0; l < 4; ++l) paper.push_back(r.at(x, static_cast<int>(std::lround((s.lines[l] + s.lines[l + 1]) / 2))));
        for (int l = 0; l < 5; ++l) {
          const int y = static_cast<int>(std::lround(s.lines[l]));
          ink.push_back(std::min({r.at(x, y - 1), r.at(x, y), r.at(x, y + 1)}));
        }
      }
      t.paper.push_back(median(paper));
      t.ink.push_back(median(ink));
    }
  }
  return t;
}

struct Light {
  const char* name;
  int light;       // white paper's brightness where the lamp is dimmest
  double shadow;   // gutter shadow
  double shadow_width;  // its falloff, a share of the page width
  int paper;       // paper brightness
  double noise;
};

}  // namespace

// A lamp's fall-off, a book's gutter, both on grey paper with grain: before,
// the paper is grey and uneven; after, white and even, and the staff lines
// still black.
TEST(Clean, PaperComesOutWhiteAndEven) {
  const Light cases[] = {
      {"lamp", 140, 0.0, 0.12, 210, 4.0},
      {"gutter", 255, 0.55, 0.35, 200, 6.0},
      {"lamp and gutter on grey paper", 150, 0.55, 0.12, 170, 8.0},
  };
  for (const Light& c : cases) {
    SCOPED_TRACE(c.name);
    gen::PageParams p;
    p.light = c.light;
    p.light_angle = 30.0;
    p.shadow = c.shadow;
    p.shadow_width = c.shadow_width;
    p.paper = c.paper;
    p.noise = c.noise;
    const gen::Page page = gen::make_page(p);
    const Tones before = tones(finish(page, opts(false, false, Crop::none)), page);
    const Tones after = tones(finish(page, opts(true, false, Crop::none)), page);
    EXPECT_LT(before.paper_median(), 235);  // the case has grey paper to clean
    EXPECT_GT(before.paper_spread(), 20);   // and uneven
    EXPECT_GE(after.paper_median(), 245);
    EXPECT_LE(after.paper_spread(), 12);
    EXPECT_LE(after.ink_worst(), 64);
  }
}

// A flatbed scan already clean stays as it was, but for the faintest greys:
// the white point (12 levels) and what ink leaves in the paper map of a
// dense tile (at most 8).
TEST(Clean, CleanScanStaysNearlyAsItIs) {
  gen::PageParams p;
  p.blur = 0.8;
  const gen::Page page = gen::make_page(p);
  const doctest::Result plain = finish(page, opts(false, false, Crop::none));
  const doctest::Result clean = finish(page, opts(true, false, Crop::none));
  ASSERT_EQ(plain.grey.size(), clean.grey.size());
  int worst = 0;
  for (std::size_t i = 0; i < plain.grey.size(); ++i)
    worst = std::max(worst, std::abs(plain.grey[i] - clean.grey[i]));
  EXPECT_LE(worst, 20);
  EXPECT_GT(worst, 0);  // the white point did act on the blurred edges
}

// A big black area (a block of title, a black border) under a lamp: the
// paper right beside it comes out white, not darkened by a halo, and the
// area stays black.
TEST(Clean, NoHaloBesideBigBlackAreas) {
  gen::PageParams p;
  p.light = 140;
  p.paper = 200;
  p.noise = 3.0;
  gen::Page page = gen::make_page(p);
  struct Block {
    const char* name;
    int x0, y0, x1, y1;
  };
  // Each block over a lamp's slope: one at the top margin, one a border
  // along the left edge.
  const Block blocks[] = {{"title block", 400, 40, 840, 160}, {"left border", 0, 0, 36, p.height}};
  for (const Block& b : blocks)
    for (int y = b.y0; y < b.y1; ++y)
      for (int x = b.x0; x < b.x1; ++x) page.grey[static_cast<std::size_t>(y) * p.width + x] = 0;
  const doctest::Result r = finish(page, opts(true, false, Crop::none));
  for (const Block& b : blocks) {
    SCOPED_TRACE(b.name);
    std::vector<int> inside, beside;
    for (int y = b.y0; y < b.y1; ++y)
      for (int x = b.x0; x < b.x1; ++x) inside.push_back(r.at(x, y));
    // A band 3 to 12 px wide right of the block, over its rows (no music there).
    for (int y = b.y0 + 4; y < std::min(b.y1, 180) - 4; ++y)
      for (int x = b.x1 + 3; x < b.x1 + 12; ++x) beside.push_back(r.at(x, y));
    EXPECT_LE(median(inside), 5);
    EXPECT_GE(*std::min_element(beside.begin(), beside.end()), 230);
    EXPECT_GE(median(beside), 250);
  }
}
