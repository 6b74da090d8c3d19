// The facing page of a book photo: a strip at the frame edge showing staff
// lines of the next page, bent down into the gutter and cut off before it.
// They are clutter for the tool, never part of the truth.
#include <algorithm>
#include <cmath>

#include "pagegen/internal.hpp"

namespace stavefix::pagegen {

namespace {

constexpr std::uint64_t STREAM_FACING = 0xFAC1Eull;

// One five-line group of the facing page.
struct FacingGroup {
  double top;        // row of its top line at the frame edge
  double spacing;    // gap between its lines
  double bow;        // drop in px toward the gutter (signed)
  double slope;      // px per px away from the gutter
  double cut;        // distance from the gutter where its lines stop
};

}  // namespace

void render_facing(const PageParams& p, std::vector<float>& cover) {
  if (p.facing <= 0) return;
  const int W = p.width, H = p.height;
  const Rect strip = facing_strip(p);
  const Rect page = page_rect(p);
  const double fw = p.facing, gutter = p.facing_right ? strip.x0 : strip.x1;
  Rng r(p.seed ^ (STREAM_FACING << 20));
  r.next();
  // The facing page has as many staves as this one, at a pitch and phase of its own.
  const double ih = page.y1 - page.y0;
  const double pitch = 0.9 * ih / p.staves * r.uniform(0.94, 1.06);
  double row = page.y0 + 0.05 * ih + r.uniform(0.0, 0.5) * pitch;
  std::vector<FacingGroup> groups;
  for (; row < page.y1 - 0.05 * ih; row += pitch) {
    FacingGroup g;
    g.spacing = p.spacing * r.uniform(0.93, 1.07);
    g.top = row;
    g.bow = (r.chance(0.8) ? 1.0 : -1.0) * r.uniform(1.0, 3.0) * g.spacing;
    g.slope = r.uniform(-0.03, 0.03);
    g.cut = r.uniform(0.1, 0.45) * fw;
    groups.push_back(g);
  }
  std::vector<float> col(H);
  for (int x = strip.x0; x < strip.x1; ++x) {
    std::fill(col.begin(), col.end(), 0.0f);
    for (int k = 0; k < SUBCOLUMNS; ++k) {
      double xs = x - 0.5 + (k + 0.5) / SUBCOLUMNS;
      double d = std::fabs(xs - gutter);  // distance from the gutter
      double q = 1.0 - d / fw;            // 1 at the gutter, 0 at the frame edge
      for (const FacingGroup& g : groups) {
        if (d < g.cut) continue;
        for (int l = 0; l < 5; ++l) {
          // The lower lines bend a little more, as on a curled page.
          double y = g.top + l * g.spacing + g.slope * (fw - d) + g.bow * (1.0 + 0.05 * l) * q * q * q;
          double a = std::max(y - 0.5 * p.thickness, strip.y0 - 0.5), b = std::min(y + 0.5 * p.thickness, strip.y1 - 0.5);
          add_span(col.data(), H, a, b, 1.0 / SUBCOLUMNS);
        }
      }
    }
    for (int y = 0; y < H; ++y) {
      float& c = cover[static_cast<size_t>(y) * W + x];
      c = std::min(c + col[y], 1.0f);
    }
  }
}

}  // namespace stavefix::pagegen
