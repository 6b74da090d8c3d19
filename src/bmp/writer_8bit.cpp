// write_bmp_8bit: stores the pixel buffer as an 8-bit grey BMP with a
// 256-entry grey colour table; the writer of every output page.
#include <cstddef>
#include <cstdio>
#include <memory>
#include <new>

#include "bmp/bmp.hpp"
#include "bmp/safe_output.hpp"
#include "bmp/writer_common.hpp"
#include "core/page.hpp"

namespace stavefix {

/// Writes the trimmed page as grey (299 R + 587 G + 114 B) / 1000, bottom row
/// first. Every write is checked; on failure nothing replaces the output.
int write_bmp_8bit(const char* path, PixelRows pixels, int width, int height, int margin) {
  int w = 0;
  int h = 0;
  if (begin_write(path, pixels, width, height, margin, &w, &h) != 0) return -1;
  OutFile out;
  if (!open_output(path, &out)) {
    std::perror(path);
    return -1;
  }
  const std::size_t row_len = grey_row_length(w);
  if (!put_grey_head(out.f, w, h)) return write_failed(path);

  std::unique_ptr<unsigned char[]> row(new (std::nothrow) unsigned char[row_len]);
  if (!row) {
    std::fprintf(stderr, "malloc failed\n");
    return -1;
  }
  for (std::size_t i = static_cast<std::size_t>(w); i < row_len; ++i) row[i] = 0;
  for (int y = h - 1; y >= 0; --y) {
    const unsigned char* src = pixels[y];
    for (int x = 0; x < w; ++x) {
      const unsigned char* p = src + 3 * x;
      row[x] = static_cast<unsigned char>((299 * p[2] + 587 * p[1] + 114 * p[0]) / 1000);
    }
    if (std::fwrite(row.get(), 1, row_len, out.f) != row_len) return write_failed(path);
  }
  if (!commit_output(&out)) return write_failed(path);
  std::fprintf(stderr, "OK\n");
  return 0;
}

}  // namespace stavefix
