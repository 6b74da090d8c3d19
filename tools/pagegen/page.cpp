// The page generator's entry: parameter checks, drawing a whole page with its
// truth, and copying a page into the pixel buffer.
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

Page make_page(const PageParams& p) {
  std::string why = check_params(p);
  if (!why.empty()) throw std::invalid_argument(why);
  Page page;
  page.width = p.width;
  page.height = p.height;
  std::vector<Shape> shapes;
  lay_out(p, page.staves, shapes);
  // Centre of each stave in every column: the mean of its five bent lines.
  for (StaveTruth& st : page.staves) {
    st.centre.assign(p.width, std::nan(""));
    for (int x = st.x_left; x <= st.x_right; ++x) {
      double sum = 0.0;
      for (int k = 0; k < 5; ++k) sum += st.lines[k] + bend_dy(p, x, st.lines[k]);
      st.centre[x] = sum / 5.0;
    }
  }
  std::vector<float> cover;
  render_bent(p, shapes, cover);
  render_facing(p, cover);
  blur_plane(cover, p.width, p.height, p.blur);
  scan_to_grey(p, cover, page.grey);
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
