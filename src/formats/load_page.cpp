// load_decoded_page: a decoded page into the caller's pixel buffer, then the
// BMP reader's own tone measure, stretch and trim, so equal pixels from any
// format make equal pages.
#include <cstdio>
#include <cstring>

#include "bmp/page_tone.hpp"
#include "bmp/page_trim.hpp"
#include "formats/page_source.hpp"

namespace stavefix {

/// Rows are copied top first and tallied as the BMP reader tallies them.
int load_decoded_page(const DecodedPage& page, unsigned char* pixels, std::size_t stride,
                      int margin, int* width, int* height) {
  const std::size_t row = 3 * static_cast<std::size_t>(page.width > 0 ? page.width : 0);
  if (page.width < 1 || page.height < 1 || pixels == nullptr || row > stride ||
      page.bgr.size() < row * static_cast<std::size_t>(page.height)) {
    std::fprintf(stderr, "Invalid image size: %d x %d\n", page.width, page.height);
    return -1;
  }
  if (check_margin(page.width, margin) != 0) return -1;
  int bright = 0;
  int darkest = 255;
  for (int y = 0; y < page.height; ++y) {
    unsigned char* dst = pixels + static_cast<std::size_t>(y) * stride;
    std::memcpy(dst, page.bgr.data() + static_cast<std::size_t>(y) * row, row);
    tally_row(dst, page.width, &bright, &darkest);
  }
  return finish_page(PixelRows{pixels, static_cast<std::ptrdiff_t>(stride)}, page.width, page.height, bright, darkest, margin, width, height);
}

}  // namespace stavefix
