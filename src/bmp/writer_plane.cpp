// write_bmp_plane: stores a darkness plane as an 8-bit grey BMP, the same file
// that grey_to_image and write_bmp_8bit make of it, without the pixel buffer
// in between.
#include <cstddef>
#include <cstdio>
#include <memory>
#include <new>

#include "bmp/bmp.hpp"
#include "bmp/page_trim.hpp"
#include "bmp/safe_output.hpp"
#include "bmp/writer_common.hpp"
#include "core/brightness.hpp"
#include "core/page.hpp"

namespace stavefix {

/// The refusals and the trim of begin_write with no margin, then the rows as
/// brightness bytes, bottom row first. A grey pixel's (299 + 587 + 114) * g /
/// 1000 is g, so each byte is the one write_bmp_8bit would store. Every
/// write is checked; on failure nothing replaces the output.
int write_bmp_plane(const char* path, PlaneRows zo, int width, int height) {
  if (width < 1 || width > LINEPIX || height < 1 || height > LINEPIX) {
    std::fprintf(stderr, "Invalid image size: %d x %d\n", width, height);
    return -1;
  }
  if (zo.base == nullptr) {
    std::fprintf(stderr, "Cannot allocate image memory\n");
    return -1;
  }
  const int cut = trim_cut(width, height);
  const int w = width, h = height - 2 * cut;
  std::fprintf(stderr, "Write: %s ... ", path);
  OutFile out;
  if (!open_output(path, &out)) {
    std::perror(path);
    return -1;
  }
  if (!put_grey_head(out.f, w, h)) return write_failed(path);
  const std::size_t row_len = grey_row_length(w);
  std::unique_ptr<unsigned char[]> row(new (std::nothrow) unsigned char[row_len]);
  if (!row) {
    std::fprintf(stderr, "malloc failed\n");
    return -1;
  }
  for (std::size_t i = static_cast<std::size_t>(w); i < row_len; ++i) row[i] = 0;
  for (int y = h - 1; y >= 0; --y) {
    brightness_row(zo[y + cut], row.get(), w);
    if (std::fwrite(row.get(), 1, row_len, out.f) != row_len) return write_failed(path);
  }
  if (!commit_output(&out)) return write_failed(path);
  std::fprintf(stderr, "OK\n");
  return 0;
}

}  // namespace stavefix
