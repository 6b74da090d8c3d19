// write_bmp: stores the pixel buffer as a 24-bit BMP without colour table.
// The tool itself writes 8-bit pages; this completes the file interface.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "bmp/bmp.hpp"
#include "bmp/writer_common.hpp"
#include "core/diagnostics.hpp"
#include "core/page.hpp"
#include "page_file/safe_output.hpp"

namespace stavefix {

/// Writes the trimmed page's blue, green, red bytes (a grey picture's byte
/// three times), bottom row first. Every
/// write is checked; on failure nothing replaces the output.
int write_bmp(const char* path, PixelRows pixels, int width, int height, int margin) {
  int w = 0;
  int h = 0;
  if (begin_write(path, pixels, width, height, margin, &w, &h) != 0) return -1;
  OutFile out;
  if (!open_output(path, &out)) {
    diag("Cannot create %s\n", path);
    return -1;
  }
  const std::size_t row_len = (3 * static_cast<std::size_t>(w) + 3) / 4 * 4;
  std::unique_ptr<unsigned char[]> row(new (std::nothrow) unsigned char[row_len]);
  if (!row) {
    diag("Cannot allocate BMP buffer\n");
    return -1;
  }
  unsigned char header[54];
  fill_header(header, w, h, 24, 54, static_cast<std::uint32_t>(row_len), 0);
  if (std::fwrite(header, 1, sizeof header, out.f) != sizeof header) return write_failed(path);

  const std::size_t used = 3 * static_cast<std::size_t>(w);
  std::memset(row.get() + used, 0, row_len - used);
  for (int y = h - 1; y >= 0; --y) {
    if (pixels.channels == 1)
      for (int x = 0; x < w; ++x) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = pixels[y][x];
    else
      std::memcpy(row.get(), pixels[y], used);
    if (std::fwrite(row.get(), 1, row_len, out.f) != row_len) return write_failed(path);
  }
  if (!commit_output(&out)) return write_failed(path);
  diag("OK\n");
  return 0;
}

}  // namespace stavefix
