// encode_bmp_grey: an 8-bit grey BMP with a grey colour table, bottom row
// first, the layout write_bmp_8bit writes, plus the resolution when known.
#include <cstdint>
#include <cstdio>

#include "bmp/le_bytes.hpp"
#include "bmp/writer_common.hpp"
#include "core/diagnostics.hpp"
#include "formats/page_source.hpp"
#include "formats/page_writer.hpp"

namespace stavefix {

/// Rows padded to four bytes with zeros.
bool encode_bmp_grey(const GreyPage& page, std::vector<unsigned char>* file, const WriteOptions&) {
  if (!check_grey_page(page)) return false;
  const std::size_t row = (static_cast<std::size_t>(page.width) + 3) / 4 * 4;
  const std::size_t size = 1078 + row * page.height;
  if (size > 0xFFFFFFFFu) {
    diag("Invalid image size: %d x %d\n", page.width, page.height);
    return false;
  }
  file->assign(size, 0);
  unsigned char* h = file->data();
  fill_header(h, page.width, page.height, 8, 1078, static_cast<std::uint32_t>(row), 256);
  const unsigned long ppm = per_metre_from_dpi(page.dpi);
  put_u32(h + 38, static_cast<std::uint32_t>(ppm));
  put_u32(h + 42, static_cast<std::uint32_t>(ppm));
  for (int i = 0; i < 256; ++i) h[54 + 4 * i] = h[55 + 4 * i] = h[56 + 4 * i] = static_cast<unsigned char>(i);
  for (int y = 0; y < page.height; ++y) {
    const unsigned char* src = page.pixels + static_cast<std::size_t>(y) * page.stride;
    unsigned char* dst = h + 1078 + row * static_cast<std::size_t>(page.height - 1 - y);
    for (int x = 0; x < page.width; ++x) dst[x] = src[x];
  }
  return true;
}

}  // namespace stavefix
