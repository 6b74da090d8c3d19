// The configuration rules against exact polygon clipping: random near-square
// sub-cells around cell corners and edges, plus shapes aimed at rare cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "clip_oracle.hpp"
#include "core/fatal.hpp"
#include "core/page.hpp"
#include "planes.hpp"
#include "cover.hpp"

namespace {

using namespace stavefix;
using namespace warptest;
using warp_test::Pt;

constexpr double kPi = 3.14159265358979323846;

// A sub-cell in the cell frame, corners in the order BR, BL, TL, TR.
struct Shape {
  double x[4], y[4];
};

/// Builds a shape from its corners listed TL, TR, BR, BL (reading order).
Shape from_tl(Pt tl, Pt tr, Pt br, Pt bl) {
  Shape s;
  s.x[TL] = tl.x, s.y[TL] = tl.y;
  s.x[TR] = tr.x, s.y[TR] = tr.y;
  s.x[BR] = br.x, s.y[BR] = br.y;
  s.x[BL] = bl.x, s.y[BL] = bl.y;
  return s;
}

/// A convex near-square: scaled, sheared, turned, mildly in perspective and
/// placed at (cx, cy).
Shape near_square(std::mt19937_64& g, double cx, double cy) {
  std::uniform_real_distribution<double> U(0, 1);
  const double side = 0.3 + 0.4 * U(g);
  const double aspect = 0.85 + 0.3 * U(g);
  const double turn = (U(g) * 60 - 30) * kPi / 180;
  const double shear = U(g) * 0.6 - 0.3;
  const double px = U(g) * 0.3 - 0.15, py = U(g) * 0.3 - 0.15;
  const Pt unit[4] = {{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}};  // TL TR BR BL
  Pt p[4];
  for (int k = 0; k < 4; ++k) {
    double x = unit[k].x + shear * unit[k].y, y = unit[k].y;
    const double w = 1 + px * x + py * y;
    x /= w, y /= w;
    x *= side * aspect, y *= side;
    p[k] = {cx + x * std::cos(turn) - y * std::sin(turn), cy + x * std::sin(turn) + y * std::cos(turn)};
  }
  return from_tl(p[0], p[1], p[2], p[3]);
}

/// True when every corner lies less than half a cell from the corners' mean in
/// both directions: then the grid point nearest to the mean is the crossing of
/// the boundaries that cut the sub-cell, which the rules take for granted (the
/// sub-cells of a smooth field reach about a quarter of a cell from their mean).
bool within_half_cell(const Shape& s) {
  const double mx = (s.x[0] + s.x[1] + s.x[2] + s.x[3]) / 4;
  const double my = (s.y[0] + s.y[1] + s.y[2] + s.y[3]) / 4;
  for (int k = 0; k < 4; ++k)
    if (std::fabs(s.x[k] - mx) >= 0.5 || std::fabs(s.y[k] - my) >= 0.5) return false;
  return true;
}

const WarpPage kPage{z, zx, zy, kSide, kSide};

/// Runs the rules on one shape and compares the areas they send to each cell,
/// and their total, with exact clipping. Records the rule and case reached.
testing::AssertionResult matches_clipping(const Shape& s, std::set<std::pair<int, int>>& reached) {
  SubCell c;
  try {
    cover(s.x, s.y, 7, 9, kPage, c);
  } catch (const RunEnd& e) {
    return testing::AssertionFailure() << "run ended with status " << e.status;
  }
  reached.insert({c.rule, c.kase});
  std::ostringstream where;
  where.precision(17);
  where << "rule " << c.rule << " case " << c.kase << ", corners TL (" << s.x[TL] << ","
        << s.y[TL] << ") TR (" << s.x[TR] << "," << s.y[TR] << ") BR (" << s.x[BR] << ","
        << s.y[BR] << ") BL (" << s.x[BL] << "," << s.y[BL] << ")";

  const std::vector<Pt> poly = {{s.x[TL], s.y[TL]}, {s.x[TR], s.y[TR]}, {s.x[BR], s.y[BR]},
                                {s.x[BL], s.y[BL]}};
  auto want = warp_test::cell_areas(poly);
  std::map<std::pair<int, int>, double> got;
  double total = 0;
  for (int k = 0; k < 4; ++k) {
    got[{c.trow[k], c.tcol[k]}] += c.s[k];
    total += c.s[k];
  }
  if (std::fabs(c.A - warp_test::poly_area(poly)) > 1e-12)
    return testing::AssertionFailure() << "A " << c.A << " for " << where.str();
  if (!(std::fabs(total - c.A) <= 1e-9))
    return testing::AssertionFailure() << "slots add to " << total << " not " << c.A << ", "
                                       << where.str();
  for (const auto& [cell, area] : got)
    want.try_emplace(cell, 0.0);
  for (const auto& [cell, area] : want) {
    const double mine = got.count(cell) ? got[cell] : 0.0;
    if (!(std::fabs(mine - area) <= 1e-9))
      return testing::AssertionFailure() << "cell (" << cell.first << "," << cell.second
                                         << ") gets " << mine << ", clipping gives " << area
                                         << "; " << where.str();
  }
  return testing::AssertionSuccess();
}

/// Every (rule, case) pair of the table.
std::set<std::pair<int, int>> all_cases() {
  std::set<std::pair<int, int>> all;
  for (const Rule& r : rule_book.rule)
    for (int k = 0; k < r.ncase; ++k) all.insert({r.number, k});
  return all;
}

std::string listing(const std::set<std::pair<int, int>>& s) {
  std::ostringstream out;
  for (const auto& [r, k] : s) out << ' ' << r << '/' << k;
  return s.empty() ? " none" : out.str();
}

// Shapes aimed at the cases that near-squares seldom reach: strongly turned,
// sheared or steep sub-cells (still convex, within half a cell of their mean).
// Corners TL, TR, BR, BL relative to the point (10, 10).
struct Aimed {
  int rule, kase;
  Pt p[4];
};
const Aimed kAimed[] = {
    {7, 0, {{-0.13, -0.18}, {0.20, 0.12}, {0.61, 0.62}, {0.27, 0.31}}},
    {7, 1, {{-0.45, -0.18}, {0.02, 0.05}, {0.44, 0.52}, {0.05, 0.29}}},
    {10, 0, {{0.14, 0.68}, {0.52, 0.49}, {0.09, 0.89}, {-0.39, 1.08}}},
    {10, 1, {{0.40, 0.48}, {0.66, 0.21}, {0.34, 0.94}, {-0.03, 1.15}}},
    {13, 0, {{0.41, 0.71}, {0.73, 0.75}, {1.01, 1.03}, {0.64, 0.96}}},
    {15, 0, {{0.90, -0.43}, {0.63, 0.21}, {0.18, 0.52}, {0.41, -0.20}}},
    {16, 0, {{-0.02, 0.62}, {0.33, 1.00}, {0.29, 1.36}, {-0.01, 0.98}}},
    {16, 1, {{0.79, 0.53}, {1.00, 1.01}, {1.10, 1.43}, {0.85, 0.89}}},
    {16, 2, {{0.87, -0.42}, {1.22, 0.03}, {1.09, 0.45}, {0.72, -0.02}}},
    {17, 0, {{0.09, 1.09}, {0.28, 0.84}, {0.79, 0.81}, {0.59, 1.07}}},
    {18, 0, {{-0.42, 1.02}, {0.09, 0.75}, {0.47, 0.78}, {-0.07, 1.00}}},
    {18, 1, {{-0.06, 0.10}, {0.36, -0.43}, {0.12, -0.02}, {-0.37, 0.53}}},
    {18, 2, {{-0.16, 0.10}, {0.14, -0.38}, {0.36, -0.01}, {-0.04, 0.44}}},
    {20, 0, {{0.66, 0.74}, {0.72, 0.01}, {1.40, 0.03}, {1.36, 0.63}}},
    {21, 0, {{-0.35, 0.75}, {-0.01, 0.80}, {0.46, 1.02}, {0.03, 1.01}}},
    {21, 1, {{0.42, -0.10}, {0.83, -0.03}, {1.39, 0.24}, {1.01, 0.11}}},
    {21, 2, {{-0.29, -0.05}, {-0.02, -0.18}, {0.40, 0.06}, {0.11, 0.22}}},
    {22, 0, {{0.16, 0.15}, {0.53, 0.06}, {-0.11, 0.52}, {-0.45, 0.61}}},
    {23, 0, {{1.06, -0.05}, {1.47, -0.21}, {0.87, 0.23}, {0.53, 0.41}}},
    {23, 1, {{1.01, 0.70}, {1.28, 0.38}, {0.95, 1.01}, {0.69, 1.29}}},
    {23, 2, {{1.07, -0.22}, {1.47, -0.22}, {0.90, 0.36}, {0.49, 0.32}}},
    {26, 0, {{0.63, 0.20}, {0.84, -0.12}, {1.29, 0.16}, {1.00, 0.32}}},
    {26, 1, {{-0.16, 0.32}, {-0.14, -0.01}, {0.23, 0.11}, {0.20, 0.49}}},
    {29, 0, {{0.21, -0.07}, {0.33, 0.28}, {-0.05, 0.32}, {-0.12, 0.03}}},
    {29, 1, {{1.16, -0.02}, {1.21, 0.76}, {0.46, 0.85}, {0.32, 0.14}}},
    {32, 0, {{0.10, 0.26}, {0.56, -0.10}, {1.03, -0.01}, {0.68, 0.46}}},
    {32, 1, {{0.26, 1.11}, {0.46, 0.70}, {1.07, 0.74}, {0.89, 1.27}}},
    {35, 0, {{0.99, -0.14}, {1.17, 0.44}, {0.36, 0.38}, {0.25, -0.09}}},
    {35, 1, {{0.72, 0.85}, {1.04, 1.07}, {0.53, 1.05}, {0.35, 0.76}}},
    {38, 0, {{-0.33, 0.91}, {-0.16, 0.43}, {0.37, 0.69}, {0.13, 1.17}}},
    {38, 1, {{-0.01, 0.72}, {-0.07, 0.28}, {0.10, 0.64}, {0.05, 1.09}}},
    {41, 0, {{1.00, 0.43}, {1.18, 0.99}, {0.65, 1.14}, {0.34, 0.67}}},
    {41, 1, {{1.08, 0.54}, {1.38, 0.81}, {0.81, 1.07}, {0.48, 0.66}}},
    {44, 0, {{-0.22, 0.11}, {0.00, -0.24}, {0.45, -0.03}, {0.23, 0.28}}},
    {44, 1, {{-0.08, 0.12}, {0.24, -0.29}, {0.78, -0.09}, {0.42, 0.44}}},
    {47, 0, {{0.55, -0.09}, {0.58, 0.55}, {0.03, 0.19}, {-0.06, -0.38}}},
    {47, 1, {{0.50, 0.66}, {0.66, 1.14}, {0.13, 1.23}, {-0.14, 0.75}}},
};

TEST(CoverageOracle, RandomNearSquaresAndAimedShapesMatchClippingInEveryCase) {
  std::mt19937_64 g(20240611);
  std::uniform_real_distribution<double> U(0, 1);
  std::uniform_int_distribution<int> cell(-3, 40);
  std::set<std::pair<int, int>> reached;

  testing::internal::CaptureStderr();
  int failures = 0, outside_domain = 0;
  for (int n = 0; n < 60000 && failures < 5; ++n) {
    // Centre near a cell corner, near a cell edge, or anywhere in the cell.
    double ox = U(g), oy = U(g);
    if (n % 3 == 0) ox = 0.3 * (ox - 0.5), oy = 0.3 * (oy - 0.5);
    else if (n % 3 == 1) ox = 0.3 * (ox - 0.5);
    const Shape s = near_square(g, cell(g) + ox, cell(g) + oy);
    if (!within_half_cell(s)) {
      ++outside_domain;
      continue;
    }
    const auto r = matches_clipping(s, reached);
    if (!r) ++failures;
    EXPECT_TRUE(r);
  }
  const std::set<std::pair<int, int>> random_reached = reached;
  std::set<std::pair<int, int>> missed;
  for (const auto& rc : all_cases())
    if (!random_reached.count(rc)) missed.insert(rc);
  std::printf("random shapes beyond half a cell, left out: %d\n", outside_domain);
  std::printf("random set missed (rule/case):%s\n", listing(missed).c_str());

  for (const Aimed& a : kAimed) {
    const Shape s = from_tl({10 + a.p[0].x, 10 + a.p[0].y}, {10 + a.p[1].x, 10 + a.p[1].y},
                            {10 + a.p[2].x, 10 + a.p[2].y}, {10 + a.p[3].x, 10 + a.p[3].y});
    ASSERT_TRUE(within_half_cell(s));
    std::set<std::pair<int, int>> one;
    EXPECT_TRUE(matches_clipping(s, one));
    EXPECT_EQ(one, (std::set<std::pair<int, int>>{{a.rule, a.kase}})) << "aimed shape missed its case";
    reached.insert(one.begin(), one.end());
  }

  const std::string noise = testing::internal::GetCapturedStderr();
  EXPECT_EQ(noise, "");

  std::set<std::pair<int, int>> unreached;
  for (const auto& rc : all_cases())
    if (!reached.count(rc)) unreached.insert(rc);
  EXPECT_TRUE(unreached.empty()) << "never reached:" << listing(unreached);
}

}  // namespace
