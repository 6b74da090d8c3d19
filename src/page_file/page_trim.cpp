// The page trim: drops side margins in place. Rows are never cut: cutting a
// tall page to 1.4142 times its width lost the title and the first and last
// staves of a US Legal score without a word.
#include "page_file/page_trim.hpp"

#include "core/diagnostics.hpp"

#include <cstdio>
#include <cstring>

#include "core/page.hpp"

namespace stavefix {

/// 0 when the margin leaves at least one column, else -1 after a message.
int check_margin(int width, int margin) {
  // Compared as 2 * margin >= width without overflow.
  if (margin < 0 || margin >= width - margin) {
    diag("Invalid margin: %d\n", margin);
    return -1;
  }
  return 0;
}

/// Moves pixel (x + margin, y) to (x, y) row by row; memmove covers the
/// overlap within a row.
void trim_page(PixelRows pixels, int width, int height, int margin, int* out_width,
               int* out_height) {
  const int w = width - 2 * margin;
  const int h = height;
  if (margin != 0) {
    const std::size_t n = static_cast<std::size_t>(pixels.channels);
    const std::size_t len = n * static_cast<std::size_t>(w);
    for (int y = 0; y < h; ++y) {
      unsigned char* dst = pixels[y];
      const unsigned char* src = pixels[y] + n * static_cast<std::size_t>(margin);
      std::memmove(dst, src, len);
    }
  }
  *out_width = w;
  *out_height = h;
}

}  // namespace stavefix
