// encode_grey_file: the 8-bit grey file of write_grey_file built in memory,
// for the output formats that hold a page until they commit it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bmp/writer_common.hpp"

namespace stavefix {

/// The head, then the rows bottom first, each padded with zeros to four bytes.
void encode_grey_file(int w, int h, std::uint32_t per_metre,
                      const std::function<void(int, unsigned char*)>& fill,
                      std::vector<unsigned char>* file) {
  const std::size_t row = grey_row_length(w);
  file->assign(kGreyHeadSize + row * static_cast<std::size_t>(h), 0);
  fill_grey_head(file->data(), w, h, per_metre);
  for (int y = 0; y < h; ++y)
    fill(y, file->data() + kGreyHeadSize + row * static_cast<std::size_t>(h - 1 - y));
}

}  // namespace stavefix
