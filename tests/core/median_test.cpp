// The order statistics every stage uses: the upper median (the value at
// index n / 2 ascending), the averaged median (the mean of the two middle
// values for an even count) and the k-th smallest, on hand-listed sets with
// their answers, and on random sets against a fully sorted copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <type_traits>
#include <vector>

#include "core/median.hpp"

using namespace stavefix;

namespace {

struct MedianCase {
  std::vector<double> values;
  double upper;     // index n / 2 of the ascending order
  double averaged;  // the middle, or the mean of the two middle values
};

const MedianCase median_cases[] = {
    {{7.0}, 7.0, 7.0},
    {{3.0, 1.0}, 3.0, 2.0},
    {{2.0, 9.0, 4.0}, 4.0, 4.0},
    {{5.0, -1.0, 8.0, 2.0}, 5.0, 3.5},            // even: upper is 5, the mean of 2 and 5 is 3.5
    {{1.5, 1.5, 1.5, 0.0, 9.0}, 1.5, 1.5},        // repeated middle value
    {{-4.0, -8.0, -6.0, -2.0}, -4.0, -5.0},       // all negative, even
    {{10.0, 0.25, 0.25, 10.0}, 10.0, 5.125},      // two pairs: the middles differ
    {{6.0, 5.0, 4.0, 3.0, 2.0, 1.0}, 4.0, 3.5},   // descending input
    {{1e300, -1e300, 0.0}, 0.0, 0.0},
};

}  // namespace

TEST(Median, HandListedSets) {
  for (const MedianCase& c : median_cases) {
    std::vector<double> a = c.values, b = c.values;
    EXPECT_EQ(upper_median(a.begin(), a.end()), c.upper) << "case of " << c.values.size();
    EXPECT_EQ(averaged_median(b.begin(), b.end()), c.averaged) << "case of " << c.values.size();
  }
}

// The callers' ways: raw arrays of float (in their own type), ints, and the
// callers' scratch reordered but holding the same values.
TEST(Median, KeepsTheValuesTypeAndTheSetOfValues) {
  float f[] = {0.3f, 0.1f, 0.7f, 0.2f};
  const float fm = upper_median(f, f + 4);
  static_assert(std::is_same_v<decltype(upper_median(f, f + 4)), float>);
  EXPECT_EQ(fm, 0.3f);
  std::vector<float> sorted_f(f, f + 4);
  std::sort(sorted_f.begin(), sorted_f.end());
  EXPECT_EQ(sorted_f, (std::vector<float>{0.1f, 0.2f, 0.3f, 0.7f}));
  std::vector<int> ends = {40, 12, 40, 7, 13};
  EXPECT_EQ(upper_median(ends.begin(), ends.end()), 13);
  std::sort(ends.begin(), ends.end());
  EXPECT_EQ(ends, (std::vector<int>{7, 12, 13, 40, 40}));
}

// nth_smallest at the k that a caller asks for (the paper's 30 % level).
TEST(Median, NthSmallestMatchesTheSortedOrder) {
  const std::vector<double> v = {9, 3, 7, 1, 8, 2, 6, 4, 5, 0};
  for (std::ptrdiff_t k = 0; k < 10; ++k) {
    std::vector<double> w = v;
    EXPECT_EQ(nth_smallest(w.begin(), w.end(), k), static_cast<double>(k));
  }
}

// Random sets of random sizes, many values repeated: the helpers against a
// sorted copy read at n / 2 (and n / 2 - 1 for an even count).
TEST(Median, RandomSetsAgreeWithASortedCopy) {
  std::mt19937 rng(11);
  for (int trial = 0; trial < 2000; ++trial) {
    std::vector<double> v(1 + rng() % 40);
    for (double& x : v) x = static_cast<double>(static_cast<int>(rng() % 21) - 10) / 4.0;
    std::vector<double> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = v.size();
    const double mean = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    std::vector<double> a = v, b = v;
    ASSERT_EQ(upper_median(a.begin(), a.end()), sorted[n / 2]) << "trial " << trial;
    ASSERT_EQ(averaged_median(b.begin(), b.end()), mean) << "trial " << trial;
  }
}
