// check_grey_page: the page check every writer makes before encoding (its own
// file, so the PDF module can carry it without the other writers).
#include <cstdio>

#include "core/diagnostics.hpp"
#include "codec/page_writer.hpp"

namespace stavefix {

/// Sizes up to what every format can hold (PNG, TIFF and PDF go far beyond).
bool check_grey_page(const GreyPage& page) {
  if (page.pixels == nullptr || page.width < 1 || page.height < 1 || page.width > 1000000 ||
      page.height > 1000000 ||
      page.stride < static_cast<std::size_t>(page.width) * (page.colour ? 3u : 1u)) {
    diag("Invalid image size: %d x %d\n", page.width, page.height);
    return false;
  }
  return true;
}

}  // namespace stavefix
