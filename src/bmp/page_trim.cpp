// The page trim: drops side margins and cuts a page taller than 1.4142 times
// its width to that proportion, equally at top and bottom, in place.
#include "bmp/page_trim.hpp"

#include <cstdio>
#include <cstring>

#include "core/store.hpp"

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

/// Moves pixel (x + margin, y + cut) to (x, y) row by row, top first; a
/// source never lies before its destination, and memmove covers the overlap
/// within a row when cut is 0.
void trim_page(unsigned char* pixels, int width, int height, int margin, int* out_width,
               int* out_height) {
  trim_page(pixels, IMAGE_ROW, width, height, margin, out_width, out_height);
}

/// The trim on rows stride bytes apart.
void trim_page(unsigned char* pixels, std::size_t stride, int width, int height, int margin,
               int* out_width, int* out_height) {
  const int w = width - 2 * margin;
  int cut = static_cast<int>((height - 1.4142 * w) / 2.0);
  if (cut < 0) cut = 0;
  const int h = height - 2 * cut;
  if (cut != 0 || margin != 0) {
    const std::size_t len = 3 * static_cast<std::size_t>(w);
    for (int y = 0; y < h; ++y) {
      unsigned char* dst = pixels + static_cast<std::size_t>(y) * stride;
      const unsigned char* src =
          pixels + static_cast<std::size_t>(y + cut) * stride + 3 * static_cast<std::size_t>(margin);
      std::memmove(dst, src, len);
    }
  }
  *out_width = w;
  *out_height = h;
}

}  // namespace stavefix
