// Tests of the little-endian field readers and of extract_field, the
// channel scaling of 16- and 32-bit pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "bmp/bmp.hpp"
#include "bmp_builder.hpp"

namespace {

using bmptest::Bytes;

TEST(ReadFields, LittleEndianAndShortEnd) {
  bmptest::TempDir dir;
  const std::string p = dir.file("f.bin");
  // u16 0x1234, u32 0x89ABCDEF, s32 -2, then 3 bytes: too few for a u32.
  Bytes b;
  b.u8(0x34).u8(0x12).u8(0xEF).u8(0xCD).u8(0xAB).u8(0x89).u8(0xFE).u8(0xFF).u8(0xFF).u8(0xFF);
  b.u8(1).u8(2).u8(3);
  bmptest::save(p, b.b);
  std::FILE* f = std::fopen(p.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(stavefix::read_u16(f), 0x1234);
  EXPECT_EQ(stavefix::read_u32(f), 0x89ABCDEFu);
  EXPECT_EQ(stavefix::read_s32(f), -2);
  EXPECT_EQ(stavefix::read_u32(f), 0u);  // only three bytes left
  std::fclose(f);

  bmptest::save(p, {0x41});
  f = std::fopen(p.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(stavefix::read_u16(f), 0);  // one byte only
  std::fclose(f);
}

struct FieldCase {
  std::uint32_t value;
  std::uint32_t mask;
  int expected;
};

TEST(ExtractField, KnownValues) {
  const FieldCase cases[] = {
      {0x0000, 0x001F, 0},   {0x0001, 0x001F, 8},    {0x0010, 0x001F, 132},
      {0x001F, 0x001F, 255}, {0x03E0, 0x03E0, 255},  {0x0400, 0x7C00, 8},
      {0x07E0, 0x07E0, 255}, {0x0400, 0x07E0, 130},  {0xAB00, 0xFF00, 0xAB},
      {0x123456, 0xFF0000, 0x12}, {0xFFFFFFFF, 0, 0}, {0xFF, 0xFF00, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(stavefix::extract_field(c.value, c.mask), c.expected)
        << std::hex << "value " << c.value << " mask " << c.mask;
}

// Against round(f * 255 / (2^n - 1)) in long double; an exact half cannot
// occur because 2^n - 1 is odd. Covers fields of 25 to 32 bits, where 32-bit
// products overflow.
TEST(ExtractField, WideMasksScaleByRounding) {
  const std::uint32_t masks[] = {0x3FF, 0xFFC00, 0x3FFFFFF0, 0x1FFFFFF, 0xFFFFFFFF, 0xFFFFFFFE,
                                 0x7FFFFFFF, 0x80000000};
  const std::uint32_t values[] = {0, 1, 0x12345678, 0x80000000, 0x7FFFFFFF, 0xFFFFFFFF, 0xDEADBEEF};
  for (std::uint32_t mask : masks) {
    int shift = 0;
    while (((mask >> shift) & 1u) == 0) ++shift;
    const std::uint64_t m = mask >> shift;
    for (std::uint32_t v : values) {
      const std::uint64_t f = (v >> shift) & m;
      const long double exact = static_cast<long double>(f) * 255.0L / static_cast<long double>(m);
      EXPECT_EQ(stavefix::extract_field(v, mask), static_cast<int>(std::llround(exact)))
          << std::hex << "value " << v << " mask " << mask;
    }
  }
  EXPECT_EQ(stavefix::extract_field(0xFFFFFFFF, 0xFFFFFFFF), 255);
  EXPECT_EQ(stavefix::extract_field(0x80000000, 0xFFFFFFFF), 128);
}

}  // namespace
