// encode_bmp_grey: the 8-bit grey BMP that write_bmp_8bit writes, encoded by
// the BMP writer's own code, plus the resolution when known.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bmp/writer_common.hpp"
#include "core/diagnostics.hpp"
#include "codec/page_source.hpp"
#include "codec/page_writer.hpp"

namespace stavefix {

/// The file of write_bmp_8bit, with the page's resolution in its headers.
bool encode_bmp_grey(const GreyPage& page, std::vector<unsigned char>* file, const WriteOptions&) {
  if (!check_grey_page(page)) return false;
  const std::size_t size = kGreyHeadSize + grey_row_length(page.width) * page.height;
  if (size > 0xFFFFFFFFu) {
    diag("Invalid image size: %d x %d\n", page.width, page.height);
    return false;
  }
  const auto ppm = static_cast<std::uint32_t>(per_metre_from_dpi(page.dpi));
  encode_grey_file(page.width, page.height, ppm, [&](int y, unsigned char* row) {
    const unsigned char* src = page.pixels + static_cast<std::size_t>(y) * page.stride;
    for (int x = 0; x < page.width; ++x) row[x] = src[x];
  }, file);
  return true;
}

}  // namespace stavefix
