// Which end the staves begin at: a stave begins with its clef (and a key
// signature, a brace or a system bracket), which carry more ink about the
// stave than the notes and bar line it ends with. On a page turned upside
// down that ink is at the staves' right ends.
#include <algorithm>
#include <cmath>

#include "turn/turn.hpp"

namespace stavefix {

namespace {

/// The stave's centre at the first column from x towards the other end
/// (step +1 or -1) where it was measured; NaN when there is none within 40
/// columns.
double centre_near(const StaveList& st, int s, int x, int step) {
  for (int k = 0; k < 40; ++k, x += step) {
    if (x < st.xl[static_cast<std::size_t>(s)] || x > st.xr[static_cast<std::size_t>(s)]) break;
    const double c = st.measured_centre[s][x];
    if (std::isfinite(c)) return c;
  }
  return std::nan("");
}

/// Darkness in columns x0..x1 and rows centre +- 4 spacings, less each row's
/// least darkness there: the stave's lines (dark across the whole band) count
/// for nothing, what stands on or about them counts whole.
double ink_about(PlaneRows plane, int W, int H, int x0, int x1, double centre, double spacing) {
  x0 = std::max(x0, 0);
  x1 = std::min(x1, W - 1);
  const int y0 = std::max(0, static_cast<int>(centre - 4.0 * spacing));
  const int y1 = std::min(H - 1, static_cast<int>(centre + 4.0 * spacing));
  double ink = 0.0;
  for (int y = y0; y <= y1 && x0 <= x1; ++y) {
    const float* row = plane[y];
    double sum = 0.0, least = 1e30;
    for (int x = x0; x <= x1; ++x) {
      const double v = std::isfinite(row[x]) ? std::max(0.0f, row[x]) : 0.0;
      sum += v;
      least = std::min(least, v);
    }
    ink += sum - least * (x1 - x0 + 1);
  }
  return ink;
}

}  // namespace

/// staves_begin_right: a stave votes for the end whose ink (over 6 spacings
/// from each end, 1.5 of them beyond it) is 1.3 times the other's; the right
/// ends win with twice the left's votes and at least a third of the staves.
bool staves_begin_right(const StaveList& st, PlaneRows plane, int W, int H) {
  int left = 0, right = 0;
  for (int s = 0; s < st.stave_count; ++s) {
    const std::size_t k = static_cast<std::size_t>(s);
    const double sp = st.spacing[k];
    const int xl = st.xl[k], xr = st.xr[k];
    if (!(sp > 0.0) || xr - xl < 20.0 * sp) continue;
    const double cl = centre_near(st, s, xl, 1), cr = centre_near(st, s, xr, -1);
    if (!std::isfinite(cl) || !std::isfinite(cr)) continue;
    const int reach = static_cast<int>(4.5 * sp), out = static_cast<int>(1.5 * sp);
    const double a = ink_about(plane, W, H, xl - out, xl + reach, cl, sp);
    const double b = ink_about(plane, W, H, xr - reach, xr + out, cr, sp);
    if (a > 1.3 * b) ++left;
    if (b > 1.3 * a) ++right;
  }
  return right >= 2 * left + 1 && 3 * right >= st.stave_count;
}

}  // namespace stavefix
