// BMP files composed field by field for the tests, the hostile-file tests and
// the fuzzers' seeds: a little-endian byte builder and a layout of every
// header field, colour table and pixel row. No test framework here, so the
// seed writer can use it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bmptest {

// Bytes appended in little-endian order.
struct Bytes {
  std::vector<unsigned char> b;
  Bytes& u8(unsigned v) {
    b.push_back(static_cast<unsigned char>(v));
    return *this;
  }
  Bytes& u16(unsigned v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
  Bytes& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  Bytes& s32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
  Bytes& raw(const std::vector<unsigned char>& v) {
    b.insert(b.end(), v.begin(), v.end());
    return *this;
  }
  void patch_u32(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
  }
};

// A BMP file to compose. rows holds the payload of each picture row, top
// row first, without padding; the builder pads rows to four bytes and stores
// them bottom-up unless height is negative.
struct BmpLayout {
  std::uint32_t header_size = 40;  // 12 is the core header
  std::int32_t width = 1;
  std::int32_t height = 1;
  unsigned planes = 1;
  unsigned bit_count = 24;
  std::uint32_t compression = 0;
  std::uint32_t size_image = 0;    // biSizeImage as stored (the reader ignores it)
  std::uint32_t pels_per_metre = 2835;
  std::uint32_t clr_used = 0;
  std::vector<std::uint32_t> masks;    // written right after the 40 header bytes
  std::vector<std::uint32_t> palette;  // 0x00RRGGBB
  unsigned palette_pad = 0x77;         // fourth byte of each info-header colour entry
  unsigned header_filler = 0xEE;       // unread bytes of a longer header
  std::vector<std::vector<unsigned char>> rows;
};

// The file bytes of a layout: headers, colour table, padded rows.
inline Bytes build_bmp(const BmpLayout& s) {
  Bytes f;
  f.u8('B').u8('M').u32(0).u16(0).u16(0).u32(0);
  if (s.header_size == 12) {
    f.u32(12).u16(static_cast<unsigned>(s.width)).u16(static_cast<unsigned>(s.height));
    f.u16(s.planes).u16(s.bit_count);
  } else {
    f.u32(s.header_size).s32(s.width).s32(s.height).u16(s.planes).u16(s.bit_count);
    f.u32(s.compression).u32(s.size_image).u32(s.pels_per_metre).u32(s.pels_per_metre);
    f.u32(s.clr_used).u32(0);
    for (std::uint32_t m : s.masks) f.u32(m);
    // Unread header bytes of a longer header get a filler (non-zero by default).
    while (f.b.size() < 14 + s.header_size) f.u8(s.header_filler);
  }
  for (std::uint32_t e : s.palette) {
    f.u8(e & 0xFF).u8((e >> 8) & 0xFF).u8((e >> 16) & 0xFF);
    if (s.header_size != 12) f.u8(s.palette_pad);
  }
  f.patch_u32(10, static_cast<std::uint32_t>(f.b.size()));
  const bool top_down = s.height < 0;
  for (std::size_t i = 0; i < s.rows.size(); ++i) {
    const auto& r = s.rows[top_down ? i : s.rows.size() - 1 - i];
    f.raw(r);
    for (std::size_t k = r.size(); k % 4 != 0; ++k) f.u8(0);
  }
  f.patch_u32(2, static_cast<std::uint32_t>(f.b.size()));
  return f;
}

}  // namespace bmptest
