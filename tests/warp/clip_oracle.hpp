// Independent area oracle for the warp tests: exact clipping of a polygon by
// axis-aligned cells (Sutherland-Hodgman) and the shoelace area.
#pragma once

#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace warp_test {

struct Pt {
  double x, y;
};

/// Shoelace area, positive for clockwise order on the page (y downward).
inline double poly_area(const std::vector<Pt>& p) {
  double a = 0;
  for (std::size_t k = 0; k < p.size(); ++k) {
    const Pt& u = p[k];
    const Pt& v = p[(k + 1) % p.size()];
    a += u.x * v.y - v.x * u.y;
  }
  return a / 2;
}

/// Keeps the part of polygon p where sign * (coordinate - edge) >= 0.
inline std::vector<Pt> clip_half(const std::vector<Pt>& p, bool on_x, double edge, double sign) {
  std::vector<Pt> out;
  auto inside = [&](const Pt& q) { return sign * ((on_x ? q.x : q.y) - edge) >= 0; };
  for (std::size_t k = 0; k < p.size(); ++k) {
    const Pt& a = p[k];
    const Pt& b = p[(k + 1) % p.size()];
    const bool ia = inside(a), ib = inside(b);
    if (ia) out.push_back(a);
    if (ia != ib) {
      const double ta = on_x ? a.x : a.y, tb = on_x ? b.x : b.y;
      const double t = (edge - ta) / (tb - ta);
      out.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
    }
  }
  return out;
}

/// Area of polygon p inside the square cell [k, k+1] x [l, l+1].
inline double cell_area(const std::vector<Pt>& p, int k, int l) {
  std::vector<Pt> q = clip_half(p, true, k, 1);
  q = clip_half(q, true, k + 1, -1);
  q = clip_half(q, false, l, 1);
  q = clip_half(q, false, l + 1, -1);
  return q.size() < 3 ? 0 : poly_area(q);
}

/// Area of polygon p in every cell it touches, keyed by (row, column).
inline std::map<std::pair<int, int>, double> cell_areas(const std::vector<Pt>& p) {
  double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
  for (const Pt& q : p) {
    x0 = std::fmin(x0, q.x), x1 = std::fmax(x1, q.x);
    y0 = std::fmin(y0, q.y), y1 = std::fmax(y1, q.y);
  }
  std::map<std::pair<int, int>, double> m;
  for (int l = static_cast<int>(std::floor(y0)); l <= static_cast<int>(std::floor(y1)); ++l)
    for (int k = static_cast<int>(std::floor(x0)); k <= static_cast<int>(std::floor(x1)); ++k) {
      const double a = cell_area(p, k, l);
      if (a != 0) m[{l, k}] = a;
    }
  return m;
}

}  // namespace warp_test
