// The page generator's entry: parameter checks, drawing a whole page with its
// truth, and copying a page into the pixel buffer.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "core/page.hpp"
#include "pagegen/internal.hpp"

namespace stavefix::pagegen {

std::string check_params(const PageParams& p) {
  char msg[200];
  if (p.width < 64 || p.width > LINEPIX || p.height < 64 || p.height > LINEPIX) {
    std::snprintf(msg, sizeof msg, "page size %d x %d outside 64..%d", p.width, p.height, LINEPIX);
    return msg;
  }
  const Rect page = page_rect(p);
  if (p.margin_left < 0 || p.margin_top < 0 || p.margin_right < 0 || p.margin_bottom < 0 ||
      page.x1 - page.x0 < 64 || page.y1 - page.y0 < 64)
    return "margins must be positive and leave a page of at least 64 x 64";
  if (p.staves < 1 || p.staves > 60) return "staves must be 1 to 60";
  if (!(p.spacing >= 5.0 && p.spacing <= 100.0)) return "spacing must be 5 to 100";
  if (!(p.thickness >= 1.0 && p.thickness <= 12.0)) return "thickness must be 1 to 12";
  if (!(p.thickness < 0.5 * p.spacing)) return "thickness must be less than half the spacing";
  // Systems need room between them: at least six spacings of paper.
  const int rows = page.y1 - page.y0;
  double pitch = 0.9 * rows / p.staves;
  if (pitch < 10.0 * p.spacing + 1.0) {
    std::snprintf(msg, sizeof msg, "%d staves of spacing %g do not fit on %d rows", p.staves, p.spacing, rows);
    return msg;
  }
  if (!std::isfinite(p.curl) || std::fabs(p.curl) > 0.1 * p.height) return "curl out of range";
  if (!std::isfinite(p.skew_deg) || std::fabs(p.skew_deg) > 10.0) return "skew must be within -10..10 degrees";
  if (!std::isfinite(p.turn_deg) || std::fabs(p.turn_deg) > 6.0) return "turn must be within -6..6 degrees";
  if (!std::isfinite(p.perspective_deg) || std::fabs(p.perspective_deg) > 6.0)
    return "perspective must be within -6..6 degrees";
  if (!std::isfinite(p.shake) || p.shake < 0.0 || p.shake > 0.9 * p.spacing) return "shake must be 0 to 0.9 spacings";
  if (!std::isfinite(p.band) || p.band < 0.0 || p.band > 0.9) return "band must be within 0..0.9";
  if (!(p.band_at >= 0.0 && p.band_at <= 1.0 && p.band_height > 0.0 && p.band_height <= 1.0))
    return "band place and height must be shares of the page (0..1)";
  if (!std::isfinite(p.rotate_deg) || std::fabs(p.rotate_deg) > 180.0) return "rotate must be within -180..180 degrees";
  if (!std::isfinite(p.spine) || std::fabs(p.spine) > 0.1 * p.height) return "spine out of range";
  if (!std::isfinite(p.wave) || std::fabs(p.wave) > 0.05 * p.height) return "wave out of range";
  if (!std::isfinite(p.edge_curl) || std::fabs(p.edge_curl) > 0.1 * p.height) return "edge curl out of range";
  if (!std::isfinite(p.crease) || std::fabs(p.crease) > 0.05 * p.height) return "crease out of range";
  if (!(p.crease_at >= 0.0 && p.crease_at <= 1.0)) return "crease place out of range";
  if (!(p.blur >= 0.0 && p.blur <= 10.0)) return "blur must be 0 to 10";
  if (!(p.noise >= 0.0 && p.noise <= 100.0)) return "noise must be 0 to 100";
  if (p.paper < 0 || p.paper > 255 || p.ink < 0 || p.ink > 255) return "paper and ink must be 0 to 255";
  if (p.ink >= p.paper) return "ink must be darker than paper";
  if (p.light < 1 || p.light > 255) return "light must be 1 to 255";
  if (!std::isfinite(p.light_angle)) return "light angle must be finite";
  if (!(p.shadow >= 0.0 && p.shadow <= 0.95)) return "shadow must be 0 to 0.95";
  if (!(p.shadow_width >= 0.01 && p.shadow_width <= 0.5)) return "shadow width must be 0.01 to 0.5";
  if (p.background < 0 || p.background > 255) return "background must be 0 to 255";
  if (!(p.texture >= 0.0 && p.texture <= 100.0)) return "texture must be 0 to 100";
  if (p.facing < 0 || p.facing > p.width / 4) return "facing strip must be 0 to a quarter of the width";
  if (p.facing_paper < -1 || p.facing_paper > 255) return "facing paper must be 0 to 255";
  if (p.facing_edge < -1 || p.facing_edge > 255) return "facing edge must be 0 to 255";
  if (p.facing_paper >= 0 && p.ink >= p.facing_paper) return "ink must be darker than the facing paper";
  if (p.facing > 0) {
    // The strip must end two spacings before the staves of this page begin
    // (see lay_out), clear of any brace.
    const int iw = page.x1 - page.x0;
    const int first = page.x0 + static_cast<int>(0.07 * iw);
    const int last = page.x0 + iw - 1 - static_cast<int>(0.06 * iw);
    if (p.facing_right ? p.width - p.facing < last + 1 + 2.0 * p.spacing : p.facing + 2.0 * p.spacing > first)
      return "facing strip reaches the staves";
  }
  return "";
}

namespace {

// Where unbent point (x, y) lands on the frame: the bend down its column,
// then the lean along its row.
void land(const PageParams& p, double x, double y, double* fx, double* fy) {
  *fy = y + bend_dy(p, x, y);
  *fx = x + lean_dx(p, x, *fy);
}

// The unbent column whose point on unbent row y lands in frame column fx
// (the lean is gentle, so a few steps of fixed point settle it).
double source_column(const PageParams& p, double fx, double y) {
  double x = fx;
  for (int i = 0; i < 20; ++i) x = fx - lean_dx(p, x, y + bend_dy(p, x, y));
  return x;
}

// A stave's truth on the frame: its centre in every column (the mean of its
// five lines as they land), its lines at the middle column, its ends and its
// bar lines. Without a lean every column keeps its own (x, y + bend).
void lean_truth(const PageParams& p, StaveTruth& st) {
  const double xl = st.x_left, xr = st.x_right;
  st.centre.assign(p.width, std::nan(""));
  if (!leaning(p)) {
    for (int x = st.x_left; x <= st.x_right; ++x) {
      double sum = 0.0;
      for (int k = 0; k < 5; ++k) sum += st.lines[k] + bend_dy(p, x, st.lines[k]);
      st.centre[x] = sum / 5.0;
    }
  } else {
    const double mid_row = 0.5 * (st.lines[0] + st.lines[4]);
    double fx, fy;
    land(p, xl, mid_row, &fx, &fy);
    const int left = std::max(0, static_cast<int>(std::ceil(fx)));
    land(p, xr, mid_row, &fx, &fy);
    const int right = std::min(p.width - 1, static_cast<int>(std::floor(fx)));
    for (int x = left; x <= right; ++x) {
      double sum = 0.0;
      for (int k = 0; k < 5; ++k) {
        const double u = source_column(p, x, st.lines[k]);
        sum += st.lines[k] + bend_dy(p, u, st.lines[k]);
      }
      st.centre[x] = sum / 5.0;
    }
    st.x_left = left;
    st.x_right = right;
    const double mid = static_cast<double>(p.width / 2);
    double lines[5];
    for (int k = 0; k < 5; ++k) lines[k] = st.lines[k] + bend_dy(p, source_column(p, mid, st.lines[k]), st.lines[k]);
    std::copy(lines, lines + 5, st.lines);
  }
  for (Vertical& b : st.bars) {
    Vertical f;
    land(p, b.x0, b.y0, &f.x0, &f.y0);
    land(p, b.x1, b.y1, &f.x1, &f.y1);
    b = f;
  }
}

}  // namespace

Page make_page(const PageParams& p) {
  std::string why = check_params(p);
  if (!why.empty()) throw std::invalid_argument(why);
  Page page;
  page.width = p.width;
  page.height = p.height;
  page.turn_deg = p.turn_deg;
  page.perspective_deg = p.perspective_deg;
  std::vector<Shape> shapes;
  lay_out(p, page.staves, shapes);
  for (StaveTruth& st : page.staves) lean_truth(p, st);
  std::vector<float> cover;
  render_bent(p, shapes, cover);
  render_facing(p, cover);
  shake_cover(p, cover);
  blur_plane(cover, p.width, p.height, p.blur);
  scan_to_grey(p, cover, page.grey);
  if (p.rotate_deg != 0.0) rotate_page(page, p.rotate_deg, p.paper);
  return page;
}

void page_to_image(const Page& page, PixelRows pixels) {
  for (int y = 0; y < page.height; ++y) {
    unsigned char* row = pixels[y];
    const std::uint8_t* src = &page.grey[static_cast<size_t>(y) * page.width];
    for (int x = 0; x < page.width; ++x) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = src[x];
  }
}

}  // namespace stavefix::pagegen
