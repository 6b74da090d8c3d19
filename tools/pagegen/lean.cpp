// The lean of a generated page: a horizontal displacement after the bend that
// tilts its verticals, as a turned page or one seen in perspective shows them.
// The bent coverage, a sub-column at a time, is moved along each row by
// exact overlap, like the bend moves it along each column.
#include <algorithm>
#include <cmath>

#include "pagegen/internal.hpp"

namespace stavefix::pagegen {

double lean_dx(const PageParams& p, double x, double y) {
  const double pi = 3.141592653589793;
  const double mid = static_cast<double>(p.width / 2);
  const double half = mid > 0 ? mid : 1.0;
  const double v = y - static_cast<double>(p.height / 2);  // 0 on the middle row
  double d = 0.0;
  // A turn leans every vertical the way its staves slope, so they stay square.
  if (p.turn_deg != 0.0) d -= std::tan(p.turn_deg * pi / 180.0) * v;
  // Perspective: the lean grows from none in the middle column to the full
  // angle at the edges, the tops leaning inward.
  if (p.perspective_deg != 0.0) d += std::tan(p.perspective_deg * pi / 180.0) * (x - mid) / half * v;
  return d;
}

bool leaning(const PageParams& p) { return p.turn_deg != 0.0 || p.perspective_deg != 0.0; }

void lean_rows(const PageParams& p, std::vector<float>& cover) {
  const int W = p.width, H = p.height, S = SUBCOLUMNS;
  std::vector<float> out(static_cast<std::size_t>(W) * H, 0.0f);
  for (int y = 0; y < H; ++y) {
    const float* row = &cover[static_cast<size_t>(y) * W * S];
    float* to = &out[static_cast<size_t>(y) * W];
    // Sub-column j spans 1 / S of a pixel; the lean is affine along a row, so
    // the span lands on the span between its ends' images, its ink spread
    // evenly over it.
    for (int j = 0; j < W * S; ++j) {
      if (row[j] == 0.0f) continue;
      const double x0 = -0.5 + static_cast<double>(j) / S, x1 = x0 + 1.0 / S;
      const double a = x0 + lean_dx(p, x0, y), b = x1 + lean_dx(p, x1, y);
      add_span(to, W, std::min(a, b), std::max(a, b), row[j] / S / std::fabs(b - a));
    }
    for (int x = 0; x < W; ++x) to[x] = std::min(to[x], 1.0f);
  }
  cover.swap(out);
}

}  // namespace stavefix::pagegen
