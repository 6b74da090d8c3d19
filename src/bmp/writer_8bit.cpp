// write_bmp_8bit: stores the pixel buffer as an 8-bit grey BMP with a
// 256-entry grey colour table; the writer of every output page.

#include <cstring>

#include "bmp/bmp.hpp"
#include "bmp/writer_common.hpp"
#include "core/luma.hpp"
#include "core/page.hpp"

namespace stavefix {

/// Writes the trimmed page as grey (299 R + 587 G + 114 B) / 1000 (a grey
/// picture's own bytes: the sum of three equal bytes), bottom row first. Every
/// write is checked; on failure nothing replaces the output.
int write_bmp_8bit(const char* path, PixelRows pixels, int width, int height, int margin) {
  int w = 0;
  int h = 0;
  if (begin_write(path, pixels, width, height, margin, &w, &h) != 0) return -1;
  return write_grey_file(path, w, h, [&](int y, unsigned char* row) {
    const unsigned char* src = pixels[y];
    if (pixels.channels == 1) std::memcpy(row, src, static_cast<std::size_t>(w));
    else
      for (int x = 0; x < w; ++x) row[x] = grey_of_bgr(src + 3 * x);
  });
}

}  // namespace stavefix
