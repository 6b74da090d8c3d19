// A page record sized for a test, and pixel access to its buffer. The record
// cannot be copied; it moves, and its views stay valid because they point into
// storage on the heap.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/page.hpp"

namespace testpage {

/// Sizes pg for a W x H page: planes, stave rows and a W x H pixel buffer.
/// `spare` plane rows below the page give tests room to show that no stage
/// reads past the last row. Aborts when memory runs out (no test can go on).
inline void size(stavefix::Page& pg, int W, int H, int spare = 0) {
  if (!stavefix::size_planes(pg, W, H + spare) || !stavefix::size_pixels(pg, W, H)) std::abort();
  pg.H = H;
}

/// A page record sized by size().
inline stavefix::Page make(int W, int H, int spare = 0) {
  stavefix::Page pg;
  size(pg, W, H, spare);
  return pg;
}

/// Every byte of the pixel storage set to v (marks what a stage leaves unwritten).
inline void scribble_pixels(stavefix::Page& pg, unsigned char v) {
  if (pg.pixel_store.size() > 0) std::memset(pg.pixel_store.data(), v, pg.pixel_store.size());
}

/// Pixel (x, y) of a buffer as 0xRRGGBB (a grey buffer's byte in all three).
inline std::uint32_t px(stavefix::PixelRows image, int x, int y) {
  if (image.channels == 1) return std::uint32_t{image[y][x]} * 0x010101u;
  const unsigned char* p = image[y] + 3 * x;
  return (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

/// Sets pixel (x, y) of a buffer from 0xRRGGBB.
inline void set_px(stavefix::PixelRows image, int x, int y, std::uint32_t c) {
  unsigned char* p = image[y] + 3 * x;
  p[0] = c & 0xFF;
  p[1] = (c >> 8) & 0xFF;
  p[2] = (c >> 16) & 0xFF;
}

}  // namespace testpage
