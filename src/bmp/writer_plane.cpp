// write_bmp_plane: stores a darkness plane as an 8-bit grey BMP, the same file
// that grey_to_image and write_bmp_8bit make of it, without the pixel buffer
// in between.
#include <cstdio>

#include "bmp/bmp.hpp"
#include "bmp/writer_common.hpp"
#include "core/brightness.hpp"
#include "core/diagnostics.hpp"
#include "core/page.hpp"

namespace stavefix {

/// The refusals of begin_write with no margin, then the rows as
/// brightness bytes, bottom row first. A grey pixel's (299 + 587 + 114) * g /
/// 1000 is g, so each byte is the one write_bmp_8bit would store. Every
/// write is checked; on failure nothing replaces the output.
int write_bmp_plane(const char* path, PlaneRows zo, int width, int height) {
  if (!write_size_ok(width, height, zo.base)) return -1;
  const int w = width, h = height;
  diag("Write: %s ... ", path);
  return write_grey_file(path, w, h,
                         [&](int y, unsigned char* row) { brightness_row(zo[y], row, w); });
}

}  // namespace stavefix
