// load_decoded_page: a decoded page into the caller's pixel buffer, then the
// BMP reader's own tone measure, stretch and trim, so equal pixels from any
// format make equal pages.
#include <cstdio>
#include <cstring>

#include "core/diagnostics.hpp"
#include "codec/page_source.hpp"
#include "page_file/page_tone.hpp"
#include "page_file/page_trim.hpp"

namespace stavefix {

/// Rows are copied top first, then tallied, stretched and trimmed by the BMP
/// reader's own steps.
int load_decoded_page(const DecodedPage& page, unsigned char* pixels, std::size_t stride,
                      int margin, int* width, int* height, int threads) {
  const std::size_t row =
      static_cast<std::size_t>(page.channels) * static_cast<std::size_t>(page.width > 0 ? page.width : 0);
  if (page.width < 1 || page.height < 1 || (page.channels != 1 && page.channels != 3) || pixels == nullptr ||
      row > stride ||
      page.bgr.size() < row * static_cast<std::size_t>(page.height)) {
    diag("Invalid image size: %d x %d\n", page.width, page.height);
    return -1;
  }
  if (check_margin(page.width, margin) != 0) return -1;
  for (int y = 0; y < page.height; ++y)
    std::memcpy(pixels + static_cast<std::size_t>(y) * stride,
                page.bgr.data() + static_cast<std::size_t>(y) * row, row);
  const PixelRows rows{pixels, static_cast<std::ptrdiff_t>(stride), page.channels};
  int bright = 0;
  int darkest = 255;
  tally_rows(rows, page.width, page.height, threads, &bright, &darkest);
  return finish_page(rows, page.width, page.height, bright, darkest, margin, width, height,
                     threads);
}

}  // namespace stavefix
