// A finished page turned whole about its centre: 4 x 4 samples a pixel, each
// read bilinearly from the page as drawn (a way of its own, apart from the
// tool's exact area weights, so that a test compares two methods).
#include <cmath>
#include <cstdint>
#include <vector>

#include "pagegen/pagegen.hpp"

namespace stavefix::pagegen {

void rotate_page(Page& page, double deg, int paper) {
  const int w = page.width, h = page.height;
  const long quarters = std::lround(deg / 90.0);
  const bool swap = (quarters & 1) != 0;
  const int W2 = swap ? h : w, H2 = swap ? w : h;
  const double a = deg * 3.14159265358979323846 / 180.0;
  const double c = std::cos(a), s = std::sin(a);
  auto at = [&](int x, int y) -> double {
    if (x < 0 || y < 0 || x >= w || y >= h) return paper;
    return page.grey[static_cast<std::size_t>(y) * w + x];
  };
  std::vector<std::uint8_t> out(static_cast<std::size_t>(W2) * H2);
  for (int v = 0; v < H2; ++v)
    for (int u = 0; u < W2; ++u) {
      double sum = 0.0;
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
          // A sample of the new pixel, relative to the new centre, turned
          // back by -deg onto the old page (pixel centres at +0.5).
          const double du = u + (i + 0.5) / 4.0 - 0.5 * W2, dv = v + (j + 0.5) / 4.0 - 0.5 * H2;
          const double x = 0.5 * w + c * du + s * dv - 0.5, y = 0.5 * h - s * du + c * dv - 0.5;
          const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
          const double fx = x - x0, fy = y - y0;
          sum += (1 - fy) * ((1 - fx) * at(x0, y0) + fx * at(x0 + 1, y0)) +
                 fy * ((1 - fx) * at(x0, y0 + 1) + fx * at(x0 + 1, y0 + 1));
        }
      out[static_cast<std::size_t>(v) * W2 + u] = static_cast<std::uint8_t>(std::lround(sum / 16.0));
    }
  page.grey.swap(out);
  page.width = W2;
  page.height = H2;
  page.rotate_deg = deg;
}

}  // namespace stavefix::pagegen
