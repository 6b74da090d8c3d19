// Test helpers for the BMP tests: a little-endian byte builder that composes
// BMP files field by field, a scratch folder, and a reader call with stderr.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bmp/bmp.hpp"
#include "core/fatal.hpp"
#include "core/page.hpp"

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
  std::uint32_t clr_used = 0;
  std::vector<std::uint32_t> masks;    // written right after the 40 header bytes
  std::vector<std::uint32_t> palette;  // 0x00RRGGBB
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
    f.u32(s.compression).u32(0).u32(2835).u32(2835).u32(s.clr_used).u32(0);
    for (std::uint32_t m : s.masks) f.u32(m);
    // Unread header bytes of a longer header get a non-zero filler.
    while (f.b.size() < 14 + s.header_size) f.u8(0xEE);
  }
  for (std::uint32_t e : s.palette) {
    f.u8(e & 0xFF).u8((e >> 8) & 0xFF).u8((e >> 16) & 0xFF);
    if (s.header_size != 12) f.u8(0x77);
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

// A scratch folder removed with its content at the end of the test.
struct TempDir {
  std::string path;
  TempDir() {
    char tmpl[] = "/tmp/stavefix_bmp.XXXXXX";
    if (mkdtemp(tmpl) == nullptr) std::abort();
    path = tmpl;
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string file(const std::string& name) const { return path + "/" + name; }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(path))
      out.push_back(e.path().filename().string());
    return out;
  }
};

// Writes bytes to a file.
inline void save(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream o(path, std::ios::binary);
  o.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The whole content of a file.
inline std::vector<unsigned char> load(const std::string& path) {
  std::ifstream i(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(i), std::istreambuf_iterator<char>()};
}

// Outcome of one read_bmp call on stavefix::image.
struct ReadResult {
  int ret = 0;
  int width = -7;
  int height = -7;
  std::string err;
};

// Calls read_bmp with stderr captured.
inline ReadResult read_file(const std::string& path, int margin = 0,
                            unsigned char* pixels = stavefix::image) {
  ReadResult r;
  testing::internal::CaptureStderr();
  r.ret = stavefix::read_bmp(path.c_str(), pixels, &r.width, &r.height, margin);
  r.err = testing::internal::GetCapturedStderr();
  return r;
}

// Pixel (x, y) of stavefix::image as 0xRRGGBB.
inline std::uint32_t px(int x, int y) {
  const unsigned char* p = stavefix::image + static_cast<std::size_t>(y) * stavefix::IMAGE_ROW + 3 * x;
  return (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

// Sets pixel (x, y) of stavefix::image from 0xRRGGBB.
inline void set_px(int x, int y, std::uint32_t c) {
  unsigned char* p = stavefix::image + static_cast<std::size_t>(y) * stavefix::IMAGE_ROW + 3 * x;
  p[0] = c & 0xFF;
  p[1] = (c >> 8) & 0xFF;
  p[2] = (c >> 16) & 0xFF;
}

}  // namespace bmptest
