// Tests of the 8-bit and 24-bit writers: header bytes, row lengths, grey
// conversion, trim, refusals and round trips through the reader.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bmp_builder.hpp"

namespace {

using bmptest::Bytes;
using Writer = int (*)(const char*, stavefix::PixelRows, int, int, int);

// Sizes the buffer for w x h pixels and fills them with grey(x, y).
void fill_grey(int w, int h, unsigned char (*grey)(int x, int y)) {
  bmptest::canvas(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint32_t g = grey(x, y);
      bmptest::set_px(x, y, g << 16 | g << 8 | g);
    }
}

// Calls a writer on the buffer, capturing its messages.
int write_quiet(Writer writer, const std::string& p, int w, int h, int margin = 0,
                std::string* err = nullptr) {
  testing::internal::CaptureStderr();
  const int r = writer(p.c_str(), bmptest::page().image, w, h, margin);
  const std::string e = testing::internal::GetCapturedStderr();
  if (err != nullptr) *err = e;
  return r;
}

// The 54 header bytes as the file layout tables give them.
Bytes expected_header(int w, int h, int bits, std::uint32_t off, std::uint32_t row_len,
                      std::uint32_t used) {
  Bytes b;
  b.u8('B').u8('M').u32(off + row_len * h).u16(0).u16(0).u32(off);
  b.u32(40).s32(w).s32(h).u16(1).u16(bits).u32(0).u32(row_len * h).u32(0).u32(0).u32(used).u32(0);
  return b;
}

TEST(WriteBmp8, HeaderTableAndRows) {
  bmptest::TempDir dir;
  const std::string p = dir.file("o.bmp");
  // 5 x 3: row 0 grey 10 * x, row 1 holds the colour pixel, row 2 grey 200.
  fill_grey(5, 3, [](int x, int y) -> unsigned char { return y == 0 ? 10 * x : 200; });
  bmptest::set_px(2, 1, 0x1E140A);  // red 30, green 20, blue 10 -> 21
  std::string err;
  ASSERT_EQ(write_quiet(stavefix::write_bmp_8bit, p, 5, 3, 0, &err), 0);
  EXPECT_EQ(err, "Write: " + p + " ... OK\n");
  Bytes want = expected_header(5, 3, 8, 1078, 8, 256);
  for (int i = 0; i < 256; ++i) want.u8(i).u8(i).u8(i).u8(0);
  // Bottom row first, each padded to 8 bytes with zeros.
  want.raw({200, 200, 200, 200, 200, 0, 0, 0});
  want.raw({200, 200, 21, 200, 200, 0, 0, 0});
  want.raw({0, 10, 20, 30, 40, 0, 0, 0});
  EXPECT_EQ(bmptest::load(p), want.b);
}

TEST(WriteBmp24, HeaderTableAndRows) {
  bmptest::TempDir dir;
  const std::string p = dir.file("o.bmp");
  bmptest::canvas(2, 2);
  bmptest::set_px(0, 0, 0x010203);
  bmptest::set_px(1, 0, 0x040506);
  bmptest::set_px(0, 1, 0xA0B0C0);
  bmptest::set_px(1, 1, 0x000000);
  std::string err;
  ASSERT_EQ(write_quiet(stavefix::write_bmp, p, 2, 2, 0, &err), 0);
  EXPECT_EQ(err, "Write: " + p + " ... OK\n");
  Bytes want = expected_header(2, 2, 24, 54, 8, 0);
  want.raw({0xC0, 0xB0, 0xA0, 0, 0, 0, 0, 0});
  want.raw({3, 2, 1, 6, 5, 4, 0, 0});
  EXPECT_EQ(bmptest::load(p), want.b);
}

struct RowLenCase {
  int w;
  int len8, len24;
};

TEST(WriteBmp, RowLengthsAndZeroFill) {
  const RowLenCase cases[] = {{1, 4, 4}, {4, 4, 12}, {5, 8, 16}, {7, 8, 24}};
  bmptest::TempDir dir;
  const int h = 2;
  for (const auto& c : cases) {
    fill_grey(c.w, h, [](int, int) -> unsigned char { return 77; });
    const std::string p8 = dir.file("r8.bmp"), p24 = dir.file("r24.bmp");
    ASSERT_EQ(write_quiet(stavefix::write_bmp_8bit, p8, c.w, h), 0);
    ASSERT_EQ(write_quiet(stavefix::write_bmp, p24, c.w, h), 0);
    const auto f8 = bmptest::load(p8), f24 = bmptest::load(p24);
    ASSERT_EQ(f8.size(), 1078u + c.len8 * h) << c.w;
    ASSERT_EQ(f24.size(), 54u + c.len24 * h) << c.w;
    for (int y = 0; y < h; ++y) {
      for (int i = 0; i < c.len8; ++i)
        EXPECT_EQ(f8[1078 + y * c.len8 + i], i < c.w ? 77 : 0) << c.w << " byte " << i;
      for (int i = 0; i < c.len24; ++i)
        EXPECT_EQ(f24[54 + y * c.len24 + i], i < 3 * c.w ? 77 : 0) << c.w << " byte " << i;
    }
  }
}

// A page taller than 1.4142 times its width is stored whole: every row, in
// order (a US Legal score keeps its title and its first and last staves).
TEST(WriteBmp, KeepsEveryRowOfATallPage) {
  bmptest::TempDir dir;
  const std::string p = dir.file("tall.bmp");
  for (int h : {1500, 1416, 3000}) {
    fill_grey(1000, h, [](int x, int y) -> unsigned char { return (y % 251 + x) & 0xFF; });
    ASSERT_EQ(write_quiet(stavefix::write_bmp_8bit, p, 1000, h), 0);
    const auto f = bmptest::load(p);
    ASSERT_EQ(f.size(), 1078u + 1000u * static_cast<unsigned>(h));
    Bytes head = expected_header(1000, h, 8, 1078, 1000, 256);
    EXPECT_TRUE(std::equal(head.b.begin(), head.b.end(), f.begin()));
    int wrong = 0;
    for (int fy = 0; fy < h; ++fy)  // file row fy is picture row h - 1 - fy
      for (int x = 0; x < 1000; x += 7) {
        const int src = h - 1 - fy;
        wrong += f[1078 + fy * 1000 + x] != ((src % 251 + x) & 0xFF);
      }
    EXPECT_EQ(wrong, 0) << h;
  }
}

struct BadSize {
  int w, h;
};

TEST(WriteBmp, RefusesBadSizeWithoutTouchingAnything) {
  const int over = stavefix::LINEPIX + 1;
  const BadSize cases[] = {{over, 10}, {10, 0}, {0, 10}, {10, over}, {-1, 5}};
  bmptest::TempDir dir;
  fill_grey(20, 20, [](int x, int y) -> unsigned char { return x * 13 + y; });
  const unsigned char* buffer = bmptest::page().image[0];
  const std::vector<unsigned char> before(buffer, buffer + 20 * 3 * 20);
  for (Writer writer : {stavefix::write_bmp_8bit, stavefix::write_bmp}) {
    for (const auto& c : cases) {
      std::string err;
      EXPECT_EQ(write_quiet(writer, dir.file("x.bmp"), c.w, c.h, 0, &err), -1);
      EXPECT_EQ(err, "Invalid image size: " + std::to_string(c.w) + " x " + std::to_string(c.h) + "\n");
    }
    std::string err;
    EXPECT_EQ(write_quiet(writer, dir.file("x.bmp"), 6, 40, 3, &err), -1);
    EXPECT_EQ(err, "Invalid margin: 3\n");
    EXPECT_TRUE(dir.names().empty());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), buffer));
  }
}

// Written files read back to the same size and pixels; a black pixel keeps
// the reader from stretching.
TEST(WriteBmp, RoundTripsThroughReader) {
  bmptest::TempDir dir;
  std::mt19937 rng(7);
  const int w = 37, h = 23;
  std::vector<std::uint32_t> grey(w * h), colour(w * h);
  for (auto& g : grey) g = rng() % 256 * 0x010101u;
  for (auto& c : colour) c = rng() & 0xFFFFFF;
  grey[5] = colour[5] = 0;

  const std::string p8 = dir.file("g.bmp"), p24 = dir.file("c.bmp");
  bmptest::canvas(w, h);
  for (int i = 0; i < w * h; ++i) bmptest::set_px(i % w, i / w, grey[i]);
  ASSERT_EQ(write_quiet(stavefix::write_bmp_8bit, p8, w, h), 0);
  for (int i = 0; i < w * h; ++i) bmptest::set_px(i % w, i / w, colour[i]);
  ASSERT_EQ(write_quiet(stavefix::write_bmp, p24, w, h), 0);

  testpage::scribble_pixels(bmptest::page(), 0x33);
  auto r = bmptest::read_file(p8);
  ASSERT_GE(r.ret, 0) << r.err;
  EXPECT_EQ(r.width, w);
  EXPECT_EQ(r.height, h);
  for (int i = 0; i < w * h; ++i) ASSERT_EQ(bmptest::px(i % w, i / w), grey[i]) << i;

  testpage::scribble_pixels(bmptest::page(), 0x33);
  r = bmptest::read_file(p24);
  ASSERT_GE(r.ret, 0) << r.err;
  EXPECT_EQ(r.width, w);
  EXPECT_EQ(r.height, h);
  for (int i = 0; i < w * h; ++i) ASSERT_EQ(bmptest::px(i % w, i / w), colour[i]) << i;
}

}  // namespace
