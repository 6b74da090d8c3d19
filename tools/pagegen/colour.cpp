// colour_picture: a generated page in colour, for the --colour tests: a
// light's cast and a pen's stroke in coloured ink.
#include <algorithm>
#include <cmath>

#include "pagegen/pagegen.hpp"

namespace stavefix::pagegen {

namespace {

/// Distance from (x, y) to the segment from (ax, ay) to (bx, by).
double segment_distance(double x, double y, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0.0 ? ((x - ax) * dx + (y - ay) * dy) / len2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(x - (ax + t * dx), y - (ay + t * dy));
}

/// The stave's centre row at column x (its mean line row where the bent
/// page's curve has none).
double centre_at(const StaveTruth& st, int x) {
  if (x >= 0 && static_cast<std::size_t>(x) < st.centre.size() && std::isfinite(st.centre[x])) return st.centre[x];
  return st.lines[2];
}

}  // namespace

std::vector<std::uint8_t> colour_picture(const Page& page, const Ink& ink) {
  const int W = page.width, H = page.height;
  std::vector<std::uint8_t> bgr(static_cast<std::size_t>(W) * H * 3);
  bool stroke = ink.stave >= 0 && static_cast<std::size_t>(ink.stave) < page.staves.size();
  double ax = 0, ay = 0, bx = 0, by = 0;
  if (stroke) {
    const StaveTruth& st = page.staves[static_cast<std::size_t>(ink.stave)];
    const double span = st.x_right - st.x_left;
    ax = st.x_left + ink.from * span;
    bx = st.x_left + ink.to * span;
    ay = centre_at(st, static_cast<int>(ax)) - 2.0 * st.spacing;
    by = centre_at(st, static_cast<int>(bx)) + 2.0 * st.spacing;
  }
  const double half = ink.width / 2.0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * W + x;
      const double v = page.grey[i];
      // The stroke's edge is antialiased over one pixel.
      double cover = 0.0;
      if (stroke) cover = std::clamp(half + 0.5 - segment_distance(x + 0.5, y + 0.5, ax, ay, bx, by), 0.0, 1.0);
      for (int c = 0; c < 3; ++c) {
        const double through = 1.0 - cover * (1.0 - ink.ink[c]);
        bgr[3 * i + c] = static_cast<std::uint8_t>(std::lround(std::clamp(v * ink.cast[c] * through, 0.0, 255.0)));
      }
    }
  return bgr;
}

}  // namespace stavefix::pagegen
