// The bend of a generated page: a smooth vertical displacement built from
// curl, skew, spine curl, a wave, a curl sharp at the right edge, a
// crease and a turn's slope, all zero on the middle column.
#include <algorithm>
#include <cmath>

#include "pagegen/pagegen.hpp"

namespace stavefix::pagegen {

double bend_dy(const PageParams& p, double x, double y) {
  const double pi = 3.141592653589793;
  double mid = static_cast<double>(p.width / 2);
  double half = mid > 0 ? mid : 1.0;
  double u = (x - mid) / half;             // -1 at the left edge, 0 in the middle
  double v = y / static_cast<double>(p.height);  // 0 at the top, 1 at the bottom
  double d = 0.0;
  // Bow whose amplitude fades from the top of the page to a fifth at the bottom.
  if (p.curl != 0.0) d += p.curl * (0.6 + 0.4 * std::cos(pi * v)) * u * u;
  if (p.skew_deg != 0.0) d += std::tan(p.skew_deg * pi / 180.0) * (x - mid);
  if (p.turn_deg != 0.0) d += std::tan(p.turn_deg * pi / 180.0) * (x - mid);
  // Spine: steep only near the left edge, flat (to the fourth order) at the middle.
  if (p.spine != 0.0 && u < 0.0) d += p.spine * (0.8 + 0.4 * v) * u * u * u * u;
  // Wave with period W / 2, its amplitude varying a little down the page.
  if (p.wave != 0.0) d += p.wave * (0.85 + 0.15 * std::cos(2.0 * pi * v)) * std::sin(2.0 * pi * u);
  // Edge curl: nothing until the last fifth of the width, then a square rise
  // to the full height at the edge (the stave ends bend most).
  if (p.edge_curl != 0.0 && u > 0.6) {
    const double e = (u - 0.6) / 0.4;
    d += p.edge_curl * (0.8 + 0.4 * v) * e * e;
  }
  // Crease: a ridge whose slope turns at the fold's column (a kink, as a
  // folded sheet shows), falling away linearly over a sixth of the width on
  // each side. Its value at the middle column is taken off, so the middle
  // stays where it is.
  if (p.crease != 0.0) {
    const double w = p.width / 6.0;
    auto ridge = [&](double at) { return std::max(0.0, 1.0 - std::fabs(at - p.crease_at * p.width) / w); };
    d += p.crease * (0.9 + 0.2 * v) * (ridge(x) - ridge(mid));
  }
  return d;
}

}  // namespace stavefix::pagegen
