// Tests of the reader's bright share, contrast stretch and page trim.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bmp_builder.hpp"

namespace {

using bmptest::BmpLayout;

// A 24-bit picture of w x h grey pixels, values given row by row.
BmpLayout grey_picture(int w, int h, const std::vector<int>& greys) {
  BmpLayout s;
  s.width = w;
  s.height = h;
  for (int y = 0; y < h; ++y) {
    std::vector<unsigned char> r;
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < 3; ++k) r.push_back(static_cast<unsigned char>(greys[y * w + x]));
    s.rows.push_back(r);
  }
  return s;
}

struct ToneCase {
  const char* name;
  int w, h;
  std::vector<int> greys;
  int share;
  std::vector<int> after;  // grey of every pixel after the read
};

// Pictures with their bright share and their greys after the read.
std::vector<ToneCase> tone_cases() {
  std::vector<ToneCase> c;
  // Darkest luma 55; 255 and 254 (luma 253) are bright: 2 of 6 pixels.
  c.push_back({"stretch example", 6, 1, {255, 254, 200, 155, 100, 55}, 33,
               {255, 253, 177, 114, 37, 0}});
  c.push_back({"all bright, not stretched", 10, 10, std::vector<int>(100, 240), 100,
               std::vector<int>(100, 240)});
  c.push_back({"15 x 10 bright gives 150", 15, 10, std::vector<int>(150, 255), 150,
               std::vector<int>(150, 255)});
  // Luma 0 present: no stretch even though the share is low.
  c.push_back({"darkest luma 0", 2, 2, {0, 100, 150, 200}, 0, {0, 100, 150, 200}});
  c.push_back({"one white pixel", 1, 1, {255}, 100, {255}});
  c.push_back({"one grey pixel", 1, 1, {60}, 0, {0}});
  // 150 x 100 (wide: no trim): the divisor is 150. 14700 bright give 98 (kept), 14550 give 97.
  std::vector<int> g98(15000, 100), g97(15000, 100);
  std::fill(g98.begin(), g98.begin() + 14700, 255);
  std::fill(g97.begin(), g97.begin() + 14550, 255);
  std::vector<int> s97 = g97;
  std::fill(s97.begin() + 14550, s97.end(), 0);  // 255 - 155 * 280.5 / 155 < 0
  c.push_back({"share 98 kept", 150, 100, g98, 98, g98});
  c.push_back({"share 97 stretched", 150, 100, g97, 97, s97});
  return c;
}

TEST(ReadTone, ShareAndStretch) {
  bmptest::TempDir dir;
  for (const auto& c : tone_cases()) {
    SCOPED_TRACE(c.name);
    const std::string p = dir.file("t.bmp");
    bmptest::save(p, bmptest::build_bmp(grey_picture(c.w, c.h, c.greys)).b);
    const auto r = bmptest::read_file(p);
    EXPECT_EQ(r.ret, c.share) << r.err;
    ASSERT_EQ(r.width, c.w);
    ASSERT_EQ(r.height, c.h);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const std::uint32_t g = static_cast<std::uint32_t>(c.after[y * c.w + x]);
        ASSERT_EQ(bmptest::px(x, y), g << 16 | g << 8 | g) << "pixel " << x << "," << y;
      }
  }
}

// 1000 x 1500 (taller than 1.4142 times its width) is read whole, every
// row in place.
TEST(ReadTrim, TallPageKeepsEveryRow) {
  bmptest::TempDir dir;
  BmpLayout s;
  s.width = 1000;
  s.height = 1500;
  s.bit_count = 8;
  for (std::uint32_t i = 0; i < 256; ++i) s.palette.push_back(i << 16 | i << 8 | i);
  for (int y = 0; y < 1500; ++y) {
    std::vector<unsigned char> r(1000);
    for (int x = 0; x < 1000; ++x) r[x] = static_cast<unsigned char>((x + 3 * y) % 256);
    s.rows.push_back(r);
  }
  const std::string p = dir.file("tall.bmp");
  bmptest::save(p, bmptest::build_bmp(s).b);
  const auto r = bmptest::read_file(p);
  ASSERT_GE(r.ret, 0) << r.err;
  EXPECT_EQ(r.width, 1000);
  EXPECT_EQ(r.height, 1500);
  EXPECT_EQ(r.err, "Read: " + p + " ...  Image size (1000 x 1500), 8 bit ");
  int wrong = 0;
  for (int y = 0; y < 1500; ++y)
    for (int x = 0; x < 1000; ++x) {
      const std::uint32_t g = static_cast<std::uint32_t>((x + 3 * y) % 256);
      wrong += bmptest::px(x, y) != (g << 16 | g << 8 | g);
    }
  EXPECT_EQ(wrong, 0);
}

// A margin drops columns at both sides; the rows stay (the page is wide).
TEST(ReadTrim, MarginDropsSideColumns) {
  bmptest::TempDir dir;
  std::vector<int> greys;
  for (int i = 0; i < 40; ++i) greys.push_back(i * 6);
  const std::string p = dir.file("m.bmp");
  bmptest::save(p, bmptest::build_bmp(grey_picture(10, 4, greys)).b);
  const auto r = bmptest::read_file(p, 2);
  ASSERT_GE(r.ret, 0) << r.err;
  EXPECT_EQ(r.width, 6);
  EXPECT_EQ(r.height, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      const std::uint32_t g = static_cast<std::uint32_t>(greys[y * 10 + x + 2]);
      EXPECT_EQ(bmptest::px(x, y), g << 16 | g << 8 | g) << x << "," << y;
    }
}

}  // namespace
