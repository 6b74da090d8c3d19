// Little-endian fields of the BMP writers, stored byte by byte into memory
// whatever the host's byte order.
#pragma once

#include <cstdint>

namespace stavefix {

/// Stores v at p as two little-endian bytes.
inline void put_u16(unsigned char* p, std::uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

/// Stores v at p as four little-endian bytes.
inline void put_u32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace stavefix
