// Series naming: which names run in single mode, and the input and output
// names a numbered series reads and writes.
#include <gtest/gtest.h>

#include "driver/series.hpp"

using namespace stavefix;

TEST(SeriesNaming, SingleModeNeedsExactBmpSuffix) {
  EXPECT_TRUE(is_single_name("scan.bmp"));
  EXPECT_TRUE(is_single_name(".bmp"));
  EXPECT_FALSE(is_single_name("scan.BMP"));
  EXPECT_FALSE(is_single_name("bmp"));
  EXPECT_FALSE(is_single_name("page1"));
  EXPECT_FALSE(is_single_name(""));
}

TEST(SeriesNaming, InputNameStopsAtWhiteSpace) {
  EXPECT_EQ(input_name("  scan.bmp extra"), "scan.bmp");
  EXPECT_EQ(input_name("a\tb"), "a");
  EXPECT_EQ(input_name("   "), "");
}

struct SeriesCase {
  const char* input;
  const char* first_read;   // first file read
  const char* first_write;  // its output with output prefix "out"
  long counter;
};

TEST(SeriesNaming, FirstNamesOfASeries) {
  const SeriesCase cases[] = {
      {"page1", "page1.bmp", "out001.bmp", 1},
      {"page007", "page007.bmp", "out007.bmp", 7},
      {"page0", "page0.bmp", "out000.bmp", 0},
      {"scan7x", "scan07.bmp", "out007.bmp", 7},
      {"p1a", "p01.bmp", "out001.bmp", 1},
      {"page0001", "page0001.bmp", "out001.bmp", 1},
      {"dir.v/pg12", "dir.v/pg12.bmp", "out012.bmp", 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    Series s;
    std::string tail;
    ASSERT_TRUE(split_series(c.input, s, tail));
    EXPECT_EQ(s.counter, c.counter);
    EXPECT_EQ(series_input_name(s), c.first_read);
    EXPECT_EQ(series_output_name("out", s.counter), c.first_write);
  }
}

TEST(SeriesNaming, CounterOutgrowsItsWidth) {
  Series s;
  std::string tail;
  ASSERT_TRUE(split_series("page1", s, tail));
  s.counter = 9;
  EXPECT_EQ(series_input_name(s), "page9.bmp");
  s.counter = 10;
  EXPECT_EQ(series_input_name(s), "page10.bmp");
  ASSERT_TRUE(split_series("page0001", s, tail));
  s.counter = 9999;
  EXPECT_EQ(series_input_name(s), "page9999.bmp");
  s.counter = 10000;
  EXPECT_EQ(series_input_name(s), "page10000.bmp");
  EXPECT_EQ(series_output_name("res", 999), "res999.bmp");
  EXPECT_EQ(series_output_name("res", 1000), "res1000.bmp");
  EXPECT_EQ(series_output_name("res", 10000), "res10000.bmp");
}

TEST(SeriesNaming, TailsOfWrongLengthAreRefused) {
  const struct {
    const char* input;
    const char* tail;
  } cases[] = {{"page00001", "00001"}, {"vol2page01", "2page01"}, {"scan.BMP", ""}, {"", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    Series s;
    std::string tail;
    EXPECT_FALSE(split_series(c.input, s, tail));
    EXPECT_EQ(tail, c.tail);
  }
}

TEST(SeriesNaming, LongNamesHaveNoArtificialLimit) {
  const std::string prefix(300, 'p');
  Series s;
  std::string tail;
  ASSERT_TRUE(split_series(prefix + "12", s, tail));
  EXPECT_EQ(series_input_name(s), prefix + "12.bmp");
  EXPECT_EQ(series_output_name(std::string(200, 'o'), 12), std::string(200, 'o') + "012.bmp");
}
