// The compiled configuration rules: the pattern lookup agrees with the ordered
// scan everywhere, and known corner patterns find their rules.
#include <gtest/gtest.h>

#include <random>

#include "warp/rule_table.hpp"

namespace {

using namespace stavefix;

/// Corner rows and columns of an 8-bit pattern, moved by (r0, c0).
void unpack(int p, int r0, int c0, int row[4], int col[4]) {
  for (int k = 0; k < 4; ++k) {
    row[k] = r0 + ((p >> k) & 1);
    col[k] = c0 + ((p >> (4 + k)) & 1);
  }
}

TEST(RuleTable, LookupEqualsOrderedScanForEveryPattern) {
  const int bases[][2] = {{0, 0}, {-7, 12}, {3749, -1}, {-1, -1}};
  for (const auto& b : bases) {
    for (int p = 0; p < 256; ++p) {
      int row[4], col[4];
      unpack(p, b[0], b[1], row, col);
      EXPECT_EQ(find_rule(row, col), find_rule_scan(row, col)) << "pattern " << p;
    }
  }
}

TEST(RuleTable, LookupEqualsScanWhenCornersSpreadWider) {
  std::mt19937 g(7);
  std::uniform_int_distribution<int> d(-3, 3);
  for (int n = 0; n < 20000; ++n) {
    int row[4], col[4];
    for (int k = 0; k < 4; ++k) row[k] = 40 + d(g), col[k] = -5 + d(g);
    ASSERT_EQ(find_rule(row, col), find_rule_scan(row, col));
  }
}

TEST(RuleTable, KnownPatternsFindTheirRules) {
  struct Pattern {
    int row[4], col[4];  // BR, BL, TL, TR
    int rule;            // 0: none
  };
  const Pattern cases[] = {
      {{5, 5, 5, 5}, {3, 3, 3, 3}, 1},  // one cell
      {{5, 5, 5, 5}, {3, 2, 2, 3}, 14},  // left and right halves
      {{6, 6, 5, 5}, {3, 3, 3, 3}, 19},  // top and bottom halves
      {{6, 6, 5, 5}, {3, 2, 2, 3}, 52},  // four cells
      {{5, 5, 5, 5}, {3, 3, 3, 4}, 2},   // TR alone to the right
      {{20, 19, 19, 20}, {9, 9, 10, 10}, 0},  // turned a quarter: no rule
  };
  for (const Pattern& c : cases) {
    const int n = find_rule(c.row, c.col);
    EXPECT_EQ(n < 0 ? 0 : rule_book.rule[n].number, c.rule);
  }
}

TEST(RuleTable, RulesAreNumberedInOrderAndEndWithACatchAllCase) {
  for (int n = 0; n < NRULES; ++n) {
    const Rule& r = rule_book.rule[n];
    EXPECT_EQ(r.number, n + 1);
    ASSERT_GE(r.ncase, 1);
    EXPECT_EQ(r.cases[r.ncase - 1].test, CaseTest::always) << "rule " << n + 1;
  }
}

}  // namespace
