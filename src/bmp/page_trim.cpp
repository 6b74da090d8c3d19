// The page trim: drops side margins and cuts a page taller than 1.4142 times
// its width to that proportion, equally at top and bottom, in place.
#include "bmp/page_trim.hpp"

#include <cstdio>
#include <cstring>

#include "core/page.hpp"

namespace stavefix {

/// 0 when the margin leaves at least one column, else -1 after a message.
int check_margin(int width, int margin) {
  // Compared as 2 * margin >= width without overflow.
  if (margin < 0 || margin >= width - margin) {
    std::fprintf(stderr, "Invalid margin: %d\n", margin);
    return -1;
  }
  return 0;
}

/// Half the rows beyond 1.4142 times the width, rounded towards zero.
int trim_cut(int w, int height) {
  const int cut = static_cast<int>((height - 1.4142 * w) / 2.0);
  return cut < 0 ? 0 : cut;
}

/// Moves pixel (x + margin, y + cut) to (x, y) row by row, top first; a
/// source never lies before its destination, and memmove covers the overlap
/// within a row when cut is 0.
void trim_page(PixelRows pixels, int width, int height, int margin, int* out_width,
               int* out_height) {
  const int w = width - 2 * margin;
  const int cut = trim_cut(w, height);
  const int h = height - 2 * cut;
  if (cut != 0 || margin != 0) {
    const std::size_t len = 3 * static_cast<std::size_t>(w);
    for (int y = 0; y < h; ++y) {
      unsigned char* dst = pixels[y];
      const unsigned char* src = pixels[y + cut] + 3 * static_cast<std::size_t>(margin);
      std::memmove(dst, src, len);
    }
  }
  *out_width = w;
  *out_height = h;
}

}  // namespace stavefix
