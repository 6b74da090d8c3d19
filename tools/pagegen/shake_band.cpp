// What a hand-held camera adds to a page: strokes doubled by shake, and a
// band of shadow across the page (an arm or a phone held over it).
#include <algorithm>
#include <cmath>

#include "pagegen/internal.hpp"

namespace stavefix::pagegen {

void shake_cover(const PageParams& p, std::vector<float>& cover) {
  if (p.shake <= 0.0) return;
  const int W = p.width, H = p.height;
  const double dy = p.shake, dx = p.shake / 3.0;
  const std::vector<float> was = cover;
  auto at = [&](double x, double y) -> double {  // bilinear, nothing beyond the frame
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    double v = 0.0;
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i) {
        const int xx = x0 + i, yy = y0 + j;
        if (xx < 0 || yy < 0 || xx >= W || yy >= H) continue;
        v += (i ? fx : 1 - fx) * (j ? fy : 1 - fy) * was[static_cast<std::size_t>(yy) * W + xx];
      }
    return v;
  };
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const double v = 0.65 * (was[static_cast<std::size_t>(y) * W + x] + at(x - dx, y - dy));
      cover[static_cast<std::size_t>(y) * W + x] = static_cast<float>(std::min(1.0, v));
    }
}

double band_light(const PageParams& p, int y) {
  const double h = p.band_height * p.height, mid = p.band_at * p.height;
  const double d = std::fabs(y + 0.5 - mid);  // distance from the middle row
  const double core = 0.25 * h, edge = 0.5 * h;  // full shadow, then a cosine fade
  double depth = 0.0;
  if (d <= core)
    depth = 1.0;
  else if (d < edge)
    depth = 0.5 * (1.0 + std::cos(3.14159265358979323846 * (d - core) / (edge - core)));
  return 1.0 - p.band * depth;
}

}  // namespace stavefix::pagegen
