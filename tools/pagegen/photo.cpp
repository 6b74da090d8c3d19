// Photo effects of a generated page, all tone and no geometry: where the page
// and a facing page lie in the frame, the preset, and the tone of a pixel
// (paper or textured table, uneven light, gutter shadow).
//   page_rect, facing_strip, gutter_column, photo_preset  - frame layout
//   ValueNoise                                           - smooth texture noise
//   PhotoTone                                            - grey of one pixel before sensor noise
#include <algorithm>
#include <cmath>

#include "pagegen/internal.hpp"

namespace stavefix::pagegen {

namespace {

constexpr std::uint64_t STREAM_TABLE = 0x7AB1Eull;

}  // namespace

Rect page_rect(const PageParams& p) {
  return Rect{p.margin_left, p.margin_top, p.width - p.margin_right, p.height - p.margin_bottom};
}

Rect facing_strip(const PageParams& p) {
  if (p.facing <= 0) return Rect{0, 0, 0, 0};
  // As tall as this page: the two pages of a book lie side by side.
  const Rect page = page_rect(p);
  if (p.facing_right) return Rect{p.width - p.facing, page.y0, p.width, page.y1};
  return Rect{0, page.y0, p.facing, page.y1};
}

double gutter_column(const PageParams& p) {
  if (p.facing > 0 && p.facing_right == p.shadow_right) return p.facing_right ? p.width - p.facing : p.facing;
  return p.shadow_right ? p.width - p.margin_right : p.margin_left;
}

void photo_preset(PageParams& p) {
  p.light = 150;
  p.light_angle = 30.0;
  p.shadow = 0.55;
  p.shadow_width = 0.12;
  p.shadow_right = false;
  p.paper = 170;
  p.noise = 8.0;
  // The page runs into the gutter on the left; the table shows on the other three sides.
  p.margin_left = 0;
  p.margin_top = static_cast<int>(0.03 * p.height);
  p.margin_right = static_cast<int>(0.04 * p.width);
  p.margin_bottom = static_cast<int>(0.03 * p.height);
  p.background = 60;
  p.texture = 25.0;
  // A strip of the facing page, kept two spacings clear of the staves.
  const int iw = p.width - p.margin_left - p.margin_right;
  int room = p.margin_left + static_cast<int>(0.07 * iw) - static_cast<int>(std::ceil(2.0 * p.spacing));
  p.facing = std::max(0, std::min(static_cast<int>(0.04 * p.width), room));
  p.facing_right = false;
}

bool photo_effects(const PageParams& p) {
  return p.light != 255 || p.shadow != 0.0 || p.margin_left != 0 || p.margin_top != 0 || p.margin_right != 0 ||
         p.margin_bottom != 0 || p.facing != 0;
}

ValueNoise::ValueNoise(Rng& r, int width, int height, double cell_x, double cell_y)
    : nx(static_cast<int>(width / cell_x) + 3), ny(static_cast<int>(height / cell_y) + 3), cx(cell_x), cy(cell_y) {
  v.resize(static_cast<size_t>(nx) * ny);
  for (float& f : v) f = static_cast<float>(r.uniform(-1.0, 1.0));
}

double ValueNoise::at(double x, double y) const {
  double gx = std::clamp(x / cx, 0.0, nx - 2.0), gy = std::clamp(y / cy, 0.0, ny - 2.0);
  int i = std::min(static_cast<int>(gx), nx - 2), j = std::min(static_cast<int>(gy), ny - 2);
  double fx = gx - i, fy = gy - j;
  // Smoothstep weights: the texture has no creases along the lattice.
  fx = fx * fx * (3.0 - 2.0 * fx);
  fy = fy * fy * (3.0 - 2.0 * fy);
  const float* a = &v[static_cast<size_t>(j) * nx + i];
  const float* b = a + nx;
  return (1.0 - fy) * ((1.0 - fx) * a[0] + fx * a[1]) + fy * ((1.0 - fx) * b[0] + fx * b[1]);
}

PhotoTone::PhotoTone(const PageParams& p)
    : paper_(p.paper), facing_paper_(p.facing_paper < 0 ? p.paper : p.facing_paper), facing_edge_(p.facing_edge), ink_(p.ink), page_(page_rect(p)), strip_(facing_strip(p)), background_(p.background),
      texture_(p.texture), table_(p.seed ^ (STREAM_TABLE << 20)),
      grain_(table_, p.width, p.height, 90.0, 5.0), warp_(table_, p.width, p.height, 160.0, 60.0),
      blotch_(table_, p.width, p.height, 70.0, 70.0) {
  // Uneven light: falls linearly along its direction from the first corner it
  // reaches (full light) to the last (p.light / 255).
  const double pi = 3.141592653589793;
  dx_ = std::cos(p.light_angle * pi / 180.0);
  dy_ = std::sin(p.light_angle * pi / 180.0);
  double lo = 1e300, hi = -1e300;
  for (double x : {0.0, p.width - 1.0})
    for (double y : {0.0, p.height - 1.0}) {
      lo = std::min(lo, x * dx_ + y * dy_);
      hi = std::max(hi, x * dx_ + y * dy_);
    }
  s0_ = lo;
  fall_ = hi > lo ? (1.0 - p.light / 255.0) / (hi - lo) : 0.0;
  // Gutter shadow: a smoothstep falloff on both sides of the gutter, so the
  // facing strip darkens too.
  shade_.assign(p.width, 1.0);
  if (p.shadow > 0.0) {
    double g = gutter_column(p), w = std::max(1.0, p.shadow_width * (page_.x1 - page_.x0));
    for (int x = 0; x < p.width; ++x) {
      double t = std::min(std::fabs(x - g) / w, 1.0);
      shade_[x] = 1.0 - p.shadow * (1.0 - t * t * (3.0 - 2.0 * t));
    }
  }
}

double PhotoTone::grey(int x, int y, double cover) const {
  double base;
  if (strip_.contains(x, y)) {
    const int inner = strip_.x0 == 0 ? strip_.x1 - 1 - x : x - strip_.x0;  // px from the strip's inner edge
    base = facing_edge_ >= 0 && inner < 2 ? facing_edge_ : facing_paper_;
  } else if (page_.contains(x, y)) {
    base = paper_;
  } else {
    // Table: wavy grain along the rows, broad blotches.
    double wy = y + 10.0 * warp_.at(x, y);
    base = background_ + texture_ * (0.65 * grain_.at(x, wy) + 0.35 * blotch_.at(x, y));
  }
  double v = base - (base - ink_) * cover;
  return v * (1.0 - fall_ * (x * dx_ + y * dy_ - s0_)) * shade_[x];
}

}  // namespace stavefix::pagegen
