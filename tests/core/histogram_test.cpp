// Percentiles of a 256-bin histogram of darkness, against histograms whose
// percentiles are known: bin b spans b .. b + 1, and the percentile moves
// through a bin in proportion to its count.
#include <gtest/gtest.h>

#include <vector>

#include "core/histogram.hpp"

using namespace stavefix;

namespace {

struct Counts {
  int bin, count;
};

struct PercentileCase {
  std::vector<Counts> counts;
  double share;
  double percentile;  // by hand: bin + (share * n - count below) / count in bin
  int bin;            // histogram_bin at share * n
};

const PercentileCase percentile_cases[] = {
    {{{10, 100}}, 0.25, 10.25, 10},                 // one bin: a quarter of the way into it
    {{{10, 100}}, 0.0, 10.0, 10},                   // nothing needed yet: the bin's low side
    {{{0, 50}, {200, 50}}, 0.5, 200.0, 200},        // half below: the second bin's low side
    {{{0, 50}, {200, 50}}, 0.49, 0.98, 0},          // 49 of 50 in the first bin
    {{{3, 1}, {4, 2}, {5, 1}}, 0.5, 4.5, 4},        // 2 needed: 1 below, 1 of bin 4's 2
    {{{255, 8}}, 0.99, 255.99, 255},                // the last bin reads up to 256
    {{{20, 30}, {40, 10}}, 0.25, 20.0 + 10.0 / 30.0, 20},
};

std::vector<int> histogram(const std::vector<Counts>& counts, int* n) {
  std::vector<int> h(256, 0);
  *n = 0;
  for (const Counts& c : counts) {
    h[c.bin] += c.count;
    *n += c.count;
  }
  return h;
}

}  // namespace

TEST(HistogramPercentile, KnownHistograms) {
  for (const PercentileCase& c : percentile_cases) {
    int n = 0;
    const std::vector<int> h = histogram(c.counts, &n);
    EXPECT_DOUBLE_EQ(histogram_percentile(h.data(), n, c.share), c.percentile) << "share " << c.share;
    int below = -1;
    EXPECT_EQ(histogram_bin(h.data(), c.share * n, &below), c.bin) << "share " << c.share;
    int before = 0;
    for (int b = 0; b < c.bin; ++b) before += h[b];
    EXPECT_EQ(below, before);
  }
}

// One sample in every bin: the share-th sample's darkness is share * 256.
TEST(HistogramPercentile, EvenHistogramIsLinear) {
  const std::vector<int> h(256, 1);
  for (double share : {0.1, 0.25, 0.5, 0.9})
    EXPECT_DOUBLE_EQ(histogram_percentile(h.data(), 256, share), share * 256) << share;
}

// Nothing past the total: the percentile reads 255 and no bin is found.
TEST(HistogramPercentile, EmptyOrExhaustedHistogram) {
  const std::vector<int> empty(256, 0);
  int below = -1;
  EXPECT_EQ(histogram_percentile(empty.data(), 0, 0.25), 255.0);
  EXPECT_EQ(histogram_bin(empty.data(), 0.0, &below), 256);
  EXPECT_EQ(below, 0);
  std::vector<int> h(256, 0);
  h[17] = 4;
  EXPECT_EQ(histogram_bin(h.data(), 4.0, &below), 256);  // the total is not past 4
  EXPECT_EQ(below, 4);
  EXPECT_EQ(histogram_bin(h.data(), 3.5, &below), 17);
}
