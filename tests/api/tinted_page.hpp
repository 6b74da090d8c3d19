// A generated grey page as red, green, blue rows, each channel from the
// grey by its own tone curve (so that a swap of channels shows).
#pragma once

#include <cstddef>

#include "api/bmp_pixels.hpp"
#include "pagegen/pagegen.hpp"

namespace testbmp {

/// r, g, b: int (grey 0..255) -> int (0..255).
template <class R, class G, class B>
Rgb tinted(const stavefix::pagegen::Page& page, R r, G g, B b) {
  Rgb img;
  img.width = page.width;
  img.height = page.height;
  img.rgb.resize(page.grey.size() * 3);
  for (std::size_t i = 0; i < page.grey.size(); ++i) {
    const int v = page.grey[i];
    img.rgb[3 * i] = static_cast<unsigned char>(r(v));
    img.rgb[3 * i + 1] = static_cast<unsigned char>(g(v));
    img.rgb[3 * i + 2] = static_cast<unsigned char>(b(v));
  }
  return img;
}

}  // namespace testbmp
