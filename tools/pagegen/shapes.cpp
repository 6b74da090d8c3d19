// Ink shapes of the unbent page (bands and ellipses) and where a column meets
// them; also the normal deviates of the generator's random numbers.
#include <cmath>

#include "pagegen/internal.hpp"

namespace stavefix::pagegen {

double Rng::gauss() {
  double u1 = uniform();
  double u2 = uniform();
  if (u1 < 1e-300) u1 = 1e-300;  // log(0) guard
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

Shape quad(double x0, double x1, double ya, double yb, double slope) {
  Shape s;
  s.kind = Shape::Quad;
  s.x0 = x0;
  s.x1 = x1;
  s.ya = ya;
  s.yb = yb;
  s.slope = slope;
  return s;
}

// Quadratic form of an ellipse with semi-axes a (along angle) and b.
static void ellipse_form(double a, double b, double angle, double& m11, double& m12, double& m22) {
  double c = std::cos(angle), s = std::sin(angle);
  double ia = 1.0 / (a * a), ib = 1.0 / (b * b);
  m11 = c * c * ia + s * s * ib;
  m12 = c * s * (ia - ib);
  m22 = s * s * ia + c * c * ib;
}

Shape ellipse(double cx, double cy, double a, double b, double angle, double inner_a, double inner_b) {
  Shape s;
  s.kind = Shape::Ellipse;
  s.cx = cx;
  s.cy = cy;
  ellipse_form(a, b, angle, s.m11, s.m12, s.m22);
  // Half-width of the ellipse: where the vertical chord shrinks to a point.
  double hw = std::sqrt(s.m22 / (s.m11 * s.m22 - s.m12 * s.m12));
  s.x0 = cx - hw;
  s.x1 = cx + hw;
  if (inner_a > 0 && inner_b > 0) {
    s.hole = true;
    ellipse_form(inner_a, inner_b, angle, s.h11, s.h12, s.h22);
  }
  return s;
}

// Vertical chord of the form (m11, m12, m22) at horizontal offset u; false if none.
static bool chord(double m11, double m12, double m22, double u, double& lo, double& hi) {
  double disc = m12 * m12 * u * u - m22 * (m11 * u * u - 1.0);
  if (disc <= 0) return false;
  double r = std::sqrt(disc);
  lo = (-m12 * u - r) / m22;
  hi = (-m12 * u + r) / m22;
  return true;
}

void shape_chords(const Shape& s, double x, std::vector<double>& out) {
  if (x < s.x0 || x > s.x1) return;
  if (s.kind == Shape::Quad) {
    double off = s.slope * (x - s.x0);
    out.push_back(s.ya + off);
    out.push_back(s.yb + off);
    return;
  }
  double u = x - s.cx, lo, hi;
  if (!chord(s.m11, s.m12, s.m22, u, lo, hi)) return;
  double ilo, ihi;
  if (s.hole && chord(s.h11, s.h12, s.h22, u, ilo, ihi)) {
    out.push_back(s.cy + lo);
    out.push_back(s.cy + ilo);
    out.push_back(s.cy + ihi);
    out.push_back(s.cy + hi);
  } else {
    out.push_back(s.cy + lo);
    out.push_back(s.cy + hi);
  }
}

}  // namespace stavefix::pagegen
