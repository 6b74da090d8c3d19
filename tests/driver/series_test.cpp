// Series naming: the counter of a series name, the files a series finds, and
// numbered output names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "driver/series.hpp"

using namespace stavefix;
namespace fs = std::filesystem;

// Each case goes through split_series: the counter is the run of digits ending the last path
// component, and width counts those digits with their leading zeros, so "page007" gives prefix
// "page", counter 7 and width 3.
TEST(SeriesNaming, CounterEndsTheLastComponent) {
  const struct {
    const char* input;
    const char* prefix;
    long counter;
    int width;
  } cases[] = {
      {"page1", "page", 1, 1},
      {"page007", "page", 7, 3},
      {"page0", "page", 0, 1},
      {"page0001", "page", 1, 4},
      {"IMG_0042", "IMG_", 42, 4},
      {"dir.v/pg12", "dir.v/pg", 12, 2},
      // Digits of folders and earlier digits of the name are part of the prefix.
      {"ser10/page001", "ser10/page", 1, 3},
      {"vol2page01", "vol2page", 1, 2},
      {"my scans/page 3", "my scans/page ", 3, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    Series s;
    std::string tail;
    ASSERT_TRUE(split_series(c.input, s, tail));
    EXPECT_EQ(s.prefix, c.prefix);
    EXPECT_EQ(s.counter, c.counter);
    EXPECT_EQ(s.width, c.width);
  }
}

// split_series refuses a counter of five digits, a counter followed by other characters, a last
// component with no final digits and a name ending in a slash; tail keeps what follows the prefix,
// so "scan7x" leaves "7x".
TEST(SeriesNaming, NamesThatAreNoSeries) {
  const struct {
    const char* input;
    const char* tail;
  } cases[] = {{"page00001", "00001"}, {"scan7x", "7x"}, {"scan.BMP", ""}, {"", ""},
               {"ser10/page", ""}, {"page1/", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    Series s;
    std::string tail;
    EXPECT_FALSE(split_series(c.input, s, tail));
    EXPECT_EQ(tail, c.tail);
  }
}

// The counter, padded with zeros to width, goes before the extension, and ".bmp" is added when
// there is none; a dot in a folder or at the start of the file name is no extension, and a counter
// wider than width keeps every digit, so res with 1000 gives res1000.bmp.
TEST(SeriesNaming, NumberedNamesKeepTheirExtension) {
  const struct {
    const char* name;
    long k;
    int width;
    const char* numbered;
  } cases[] = {
      {"out", 1, 3, "out001.bmp"},       {"out.png", 7, 3, "out007.png"},
      {"dir/Out.PNG", 12, 3, "dir/Out012.PNG"}, {"a.b/out", 3, 3, "a.b/out003.bmp"},
      {"my.scan.tif", 2, 3, "my.scan002.tif"}, {"dir/.out", 1, 3, "dir/.out001.bmp"},
      {"res", 1000, 3, "res1000.bmp"},   {"res", 5, 4, "res0005.bmp"},
  };
  for (const auto& c : cases) EXPECT_EQ(numbered_name(c.name, c.k, c.width), c.numbered) << c.name;
}

// The width is never below 3 and grows with the digits of the count, so padded names sort in page
// order.
TEST(SeriesNaming, WidthSortsEveryPage) {
  EXPECT_EQ(counter_width(1), 3);
  EXPECT_EQ(counter_width(999), 3);
  EXPECT_EQ(counter_width(1000), 4);
  EXPECT_EQ(counter_width(9999), 4);
  EXPECT_EQ(counter_width(10000), 5);
}

TEST(SeriesNaming, FindsTheFilesOfASeries) {
  // The process id keeps runs of this test from sharing a folder.
  const fs::path dir = fs::temp_directory_path() / ("stavefix_series_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "ser10");
  for (const char* f : {"ser10/page001.JPG", "ser10/page002.JPG", "ser10/page003.JPG",
                        "ser10/page004.png", "ser10/page005.JPG", "ser10/scan1.png", "ser10/scan1.bmp"})
    std::ofstream(dir / f) << "x";
  // With scan2.bmp a folder, the scan series ends after scan1.
  fs::create_directories(dir / "ser10/scan2.bmp");  // a folder is no page
  Series s;
  std::string tail, ext;
  ASSERT_TRUE(split_series((dir / "ser10/page001").string(), s, tail));
  std::vector<std::string> pages = find_series_pages(s, &ext);
  // The first page's extension holds for the series: page004.png ends it.
  EXPECT_EQ(ext, ".JPG");
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[2], (dir / "ser10/page003.JPG").string());
  // .bmp comes first when both exist; a folder ends the series.
  ASSERT_TRUE(split_series((dir / "ser10/scan1").string(), s, tail));
  pages = find_series_pages(s, &ext);
  EXPECT_EQ(ext, ".bmp");
  EXPECT_EQ(pages.size(), 1u);
  ASSERT_TRUE(split_series((dir / "ser10/none1").string(), s, tail));
  // With no first page the list is empty and ext is left empty.
  EXPECT_TRUE(find_series_pages(s, &ext).empty());
  EXPECT_EQ(ext, "");
  fs::remove_all(dir);
}
