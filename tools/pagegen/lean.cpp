// The lean of a generated page: a horizontal displacement after the bend that
// tilts its verticals, as a turned page or one seen in perspective shows them.
// The bent coverage is moved along each row by exact overlap, like the bend
// moves it along each column.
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
  if (!leaning(p)) return;
  const int W = p.width, H = p.height;
  std::vector<float> row(W);
  for (int y = 0; y < H; ++y) {
    float* out = &cover[static_cast<size_t>(y) * W];
    std::copy(out, out + W, row.begin());
    std::fill(out, out + W, 0.0f);
    // Pixel x spans x - 0.5 .. x + 0.5; the lean is affine along a row, so the
    // span lands on the span between its ends' images.
    for (int x = 0; x < W; ++x) {
      if (row[x] == 0.0f) continue;
      const double a = x - 0.5 + lean_dx(p, x - 0.5, y), b = x + 0.5 + lean_dx(p, x + 0.5, y);
      add_span(out, W, std::min(a, b), std::max(a, b), row[x] / std::fabs(b - a));
    }
    for (int x = 0; x < W; ++x) out[x] = std::min(out[x], 1.0f);
  }
}

}  // namespace stavefix::pagegen
