// Little-endian field readers of the BMP reader and the bit-field channel
// extraction of 16- and 32-bit pixels.
#include <bit>
#include <cstdint>
#include <cstdio>

#include "bmp/bmp.hpp"

namespace stavefix {

/// Next two bytes of f as a little-endian value; 0 when fewer remain.
std::uint16_t read_u16(std::FILE* f) {
  unsigned char b[2];
  if (std::fread(b, 1, 2, f) != 2) return 0;
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

/// Next four bytes of f as a little-endian value; 0 when fewer remain.
std::uint32_t read_u32(std::FILE* f) {
  unsigned char b[4];
  if (std::fread(b, 1, 4, f) != 4) return 0;
  return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
         (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

/// Next four bytes of f as a two's complement little-endian value.
std::int32_t read_s32(std::FILE* f) {
  return static_cast<std::int32_t>(read_u32(f));
}

/// The channel that mask selects from value, scaled to 0..255 with rounding.
/// Works in 64 bits so that fields wider than 24 bits (up to 32) scale
/// correctly; for narrower fields the result equals the 32-bit formula.
int extract_field(std::uint32_t value, std::uint32_t mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const std::uint64_t m = mask >> shift;
  const std::uint64_t f = (value >> shift) & m;
  const std::uint64_t max = (std::uint64_t{1} << std::bit_width(m)) - 1;
  return static_cast<int>((f * 255 + max / 2) / max);
}

}  // namespace stavefix
