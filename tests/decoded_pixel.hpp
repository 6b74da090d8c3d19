// A decoded page's pixel as blue, green, red whatever its channel count, for
// tests that check pixels of grey and colour pages alike.
#pragma once

#include <array>
#include <cstddef>

#include "codec/page_source.hpp"

namespace testfiles {

// Pixel (x, y) of a decoded page as blue, green, red: a grey page's byte
// three times.
inline std::array<unsigned char, 3> bgr_at(const stavefix::DecodedPage& p, int x, int y) {
  const unsigned char* q = p.bgr.data() + p.channels * (static_cast<std::size_t>(y) * p.width + x);
  return p.channels == 1 ? std::array<unsigned char, 3>{q[0], q[0], q[0]}
                         : std::array<unsigned char, 3>{q[0], q[1], q[2]};
}

}  // namespace testfiles
