// Tests of read_bmp decoding every accepted layout: core and info headers,
// 1 to 32 bits, BI_RGB and BI_BITFIELDS, bottom-up and top-down rows.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bmp_builder.hpp"

namespace {

using bmptest::BmpLayout;
using Pic = std::vector<std::vector<std::uint32_t>>;  // 0xRRGGBB, top row first
using Row = std::vector<unsigned char>;

// 16-bit words as little-endian row bytes.
Row le16(std::initializer_list<unsigned> words) {
  Row r;
  for (unsigned w : words) {
    r.push_back(w & 0xFF);
    r.push_back((w >> 8) & 0xFF);
  }
  return r;
}

// 32-bit words as little-endian row bytes.
Row le32(std::initializer_list<std::uint32_t> words) {
  Row r;
  for (std::uint32_t w : words)
    for (int i = 0; i < 4; ++i) r.push_back((w >> (8 * i)) & 0xFF);
  return r;
}

// n greys evenly from black to white.
std::vector<std::uint32_t> grey_ramp(int n) {
  std::vector<std::uint32_t> p;
  for (int i = 0; i < n; ++i) {
    const std::uint32_t g = static_cast<std::uint32_t>(i * 255 / (n - 1));
    p.push_back(g << 16 | g << 8 | g);
  }
  return p;
}

// A colourful 256-entry table whose entry 0 is black (so no stretch).
std::vector<std::uint32_t> colour_table() {
  std::vector<std::uint32_t> p;
  for (std::uint32_t i = 0; i < 256; ++i) p.push_back(i << 16 | (255 - i) << 8 | ((i * 7) & 0xFF));
  p[0] = 0;
  return p;
}

struct LayoutCase {
  const char* name;
  BmpLayout layout;
  Pic expected;
};

// The same file with another header size (12: core).
BmpLayout with(BmpLayout s, std::uint32_t header_size) {
  s.header_size = header_size;
  return s;
}

// One case per accepted layout, with the pixels it must give.
std::vector<LayoutCase> layout_cases() {
  std::vector<LayoutCase> c;
  const std::uint32_t W = 0xFFFFFF;
  const std::uint32_t B = 0x000000;

  BmpLayout one;  // 0x80: white then seven black
  one.width = 10;
  one.height = 2;
  one.bit_count = 1;
  one.palette = {B, W};
  one.rows = {{0x80, 0x40}, {0xFF, 0xC0}};
  const Pic one_pic = {{W, B, B, B, B, B, B, B, B, W}, {W, W, W, W, W, W, W, W, W, W}};
  c.push_back({"1-bit info", one, one_pic});
  c.push_back({"1-bit core", with(one, 12), one_pic});

  const auto t16 = colour_table();
  BmpLayout four;  // 0x12: index 1 then index 2
  four.width = 3;
  four.height = 2;
  four.bit_count = 4;
  four.palette.assign(t16.begin(), t16.begin() + 16);
  four.rows = {{0x12, 0x30}, {0xF0, 0x00}};
  const Pic four_pic = {{t16[1], t16[2], t16[3]}, {t16[15], B, B}};
  c.push_back({"4-bit info", four, four_pic});
  c.push_back({"4-bit core", with(four, 12), four_pic});

  BmpLayout eight;
  eight.width = 5;
  eight.height = 2;
  eight.bit_count = 8;
  eight.palette = colour_table();
  eight.rows = {{0, 1, 200, 255, 17}, {128, 64, 32, 16, 8}};
  const Pic eight_pic = {{t16[0], t16[1], t16[200], t16[255], t16[17]},
                         {t16[128], t16[64], t16[32], t16[16], t16[8]}};
  c.push_back({"8-bit info, biClrUsed 0", eight, eight_pic});
  c.push_back({"8-bit core", with(eight, 12), eight_pic});
  // Colour table after a 124-byte header, at offset 138.
  c.push_back({"8-bit 124-byte header", with(eight, 124), eight_pic});
  BmpLayout eight_bf = eight;  // a 40-byte header with masks: table at 66
  eight_bf.compression = 3;
  eight_bf.masks = {0xFF0000, 0xFF00, 0xFF};
  c.push_back({"8-bit bitfields, table after masks", eight_bf, eight_pic});

  // Only 16 entries: the rows follow them directly, and the file is shorter
  // than a 256-entry table would need. Index 20 lies past the table: black.
  BmpLayout used16;
  used16.width = 4;
  used16.height = 1;
  used16.bit_count = 8;
  used16.clr_used = 16;
  used16.palette = grey_ramp(16);
  used16.rows = {{15, 1, 20, 0}};
  c.push_back({"8-bit biClrUsed 16", used16, {{W, 0x111111, B, B}}});

  // A biClrUsed far beyond 2^bits: only the 256 usable entries are read.
  BmpLayout huge = eight;
  huge.clr_used = 0xFFFFFFFF;
  c.push_back({"8-bit huge biClrUsed", huge, eight_pic});
  BmpLayout huge1 = one;
  huge1.clr_used = 0x40000000;
  c.push_back({"1-bit huge biClrUsed", huge1, one_pic});

  BmpLayout rgb555;
  rgb555.width = 6;
  rgb555.height = 1;
  rgb555.bit_count = 16;
  rgb555.rows = {le16({0x7FFF, 0x0400, 0x0000, 0x001F, 0x03E0, 0x0010})};
  c.push_back({"16-bit BI_RGB 555", rgb555, {{W, 0x080000, B, 0x0000FF, 0x00FF00, 0x000084}}});

  BmpLayout rgb565;
  rgb565.width = 4;
  rgb565.height = 1;
  rgb565.bit_count = 16;
  rgb565.compression = 3;
  rgb565.masks = {0xF800, 0x07E0, 0x001F};
  rgb565.rows = {le16({0x07E0, 0x0400, 0xF800, 0x0000})};
  const Pic pic565 = {{0x00FF00, 0x008200, 0xFF0000, B}};
  c.push_back({"16-bit bitfields 565", rgb565, pic565});
  c.push_back({"16-bit bitfields 565, 124-byte header", with(rgb565, 124), pic565});

  BmpLayout rgb24;
  rgb24.width = 3;
  rgb24.height = 3;
  rgb24.bit_count = 24;
  rgb24.rows = {{0x30, 0x20, 0x10, 0, 0, 0, 1, 2, 3},
                {0xFF, 0xFE, 0xFD, 0x80, 0x81, 0x82, 9, 8, 7},
                {4, 5, 6, 7, 8, 9, 10, 11, 12}};
  const Pic pic24 = {{0x102030, B, 0x030201}, {0xFDFEFF, 0x828180, 0x070809}, {0x060504, 0x090807, 0x0C0B0A}};
  c.push_back({"24-bit bottom-up", rgb24, pic24});
  BmpLayout rgb24_td = rgb24;
  rgb24_td.height = -3;
  c.push_back({"24-bit top-down", rgb24_td, pic24});
  c.push_back({"24-bit core", with(rgb24, 12), pic24});

  BmpLayout rgb32;  // the top byte (alpha) is ignored
  rgb32.width = 3;
  rgb32.height = 1;
  rgb32.bit_count = 32;
  rgb32.rows = {le32({0xAA102030, 0xFF000000, 0x00FFFFFF})};
  c.push_back({"32-bit BI_RGB", rgb32, {{0x102030, B, W}}});

  BmpLayout bf32;  // ten bits per channel: 1023 -> 255, 512 -> 128, 1 -> 0
  bf32.width = 3;
  bf32.height = 1;
  bf32.bit_count = 32;
  bf32.compression = 3;
  bf32.masks = {0x000003FF, 0x000FFC00, 0x3FF00000};
  bf32.rows = {le32({0xC00003FF, 512u << 10 | 1u << 20, 0})};
  c.push_back({"32-bit bitfields 10 bits", bf32, {{0xFF0000, 0x008000, B}}});

  BmpLayout full32;  // one 32-bit field feeds all three channels
  full32.width = 3;
  full32.height = 1;
  full32.bit_count = 32;
  full32.compression = 3;
  full32.masks = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  full32.rows = {le32({0xFFFFFFFF, 0x80000000, 0})};
  c.push_back({"32-bit bitfields 32-bit masks", full32, {{W, 0x808080, B}}});
  return c;
}

TEST(ReadLayouts, DecodeEveryLayout) {
  bmptest::TempDir dir;
  for (const auto& c : layout_cases()) {
    SCOPED_TRACE(c.name);
    const std::string p = dir.file("in.bmp");
    bmptest::save(p, bmptest::build_bmp(c.layout).b);
    testpage::scribble_pixels(bmptest::page(), 0x5A);
    const auto r = bmptest::read_file(p);
    ASSERT_GE(r.ret, 0) << r.err;
    const int h = static_cast<int>(c.expected.size());
    const int w = static_cast<int>(c.expected[0].size());
    EXPECT_EQ(r.width, w);
    EXPECT_EQ(r.height, h);
    const std::string size_text = " Image size (" + std::to_string(w) + " x " + std::to_string(h) +
                                  "), " + std::to_string(c.layout.bit_count) + " bit ";
    EXPECT_EQ(r.err, "Read: " + p + " ... " + size_text);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        EXPECT_EQ(bmptest::px(x, y), c.expected[y][x]) << "pixel " << x << "," << y;
  }
}

// A larger picture stored both ways fills the buffer identically.
TEST(ReadLayouts, BottomUpAndTopDownAgree) {
  bmptest::TempDir dir;
  BmpLayout s;
  s.width = 7;
  s.height = 5;
  for (int y = 0; y < 5; ++y) {
    Row r;
    for (int i = 0; i < 21; ++i) r.push_back(static_cast<unsigned char>((y * 37 + i * 11) & 0xFF));
    s.rows.push_back(r);
  }
  s.rows[2][0] = s.rows[2][1] = s.rows[2][2] = 0;  // black: no stretch
  const std::string p = dir.file("a.bmp");
  bmptest::save(p, bmptest::build_bmp(s).b);
  ASSERT_GE(bmptest::read_file(p).ret, 0);
  std::vector<std::uint32_t> first;
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) first.push_back(bmptest::px(x, y));
  s.height = -5;
  bmptest::save(p, bmptest::build_bmp(s).b);
  testpage::scribble_pixels(bmptest::page(), 0);
  const auto r = bmptest::read_file(p);
  ASSERT_GE(r.ret, 0);
  EXPECT_EQ(r.height, 5);
  std::vector<std::uint32_t> second;
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) second.push_back(bmptest::px(x, y));
  EXPECT_EQ(first, second);
  EXPECT_EQ(bmptest::px(0, 2), 0u);
  EXPECT_EQ(bmptest::px(1, 4), (4u * 37 + 5 * 11) % 256 << 16 | (4u * 37 + 4 * 11) % 256 << 8 |
                                   (4u * 37 + 3 * 11) % 256);
}

}  // namespace
