// One row of a bilevel page packed eight pixels a byte, the leftmost pixel
// in the most significant bit, as PNG, TIFF and CCITT store 1-bit rows.
#pragma once

namespace stavefix {

// A pixel below 128 is black; black_is_one picks the bit black gets
// (1 in TIFF's and CCITT's min-is-white rows, 0 in PNG's grey rows). The
// last byte's unused bits are 0. dst holds (width + 7) / 8 bytes.
inline void pack_row(const unsigned char* src, int width, bool black_is_one, unsigned char* dst) {
  const unsigned flip = black_is_one ? 0u : 1u;
  for (int x = 0; x < width; x += 8) {
    unsigned v = 0;
    const int n = width - x < 8 ? width - x : 8;
    for (int i = 0; i < n; ++i) v |= (static_cast<unsigned>(src[x + i] < 128) ^ flip) << (7 - i);
    dst[x / 8] = static_cast<unsigned char>(v);
  }
}

}  // namespace stavefix
