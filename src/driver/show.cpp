// --show: the page as read with the stave list drawn over it. The stave list
// is read through the small functions at the top, the only place that knows
// where the detector keeps it.
// Index: stave_count, stave_row, stave_ends, stave_centre, keep_page_for_show,
// write_show.
#include "driver/show.hpp"

#include <cmath>
#include <cstring>

#include "core/page.hpp"
#include "formats/page_writer.hpp"

namespace stavefix {

namespace {

/// Staves of the current page.
int stave_count(const Page& pg) { return pg.nstv; }

/// The row of the stave list that holds the i-th stave from the top.
int stave_row(const Page& pg, int i) { return pg.ord[i]; }

/// First and last column of stave row s.
void stave_ends(const Page& pg, int s, int* x0, int* x1) {
  *x0 = pg.xl[s];
  *x1 = pg.xr[s];
}

/// The smoothed centre of stave row s at column x (NaN where unknown).
double stave_centre(const Page& pg, int s, int x) { return pg.yf[s][x]; }

/// Paints a square of side 2r+1 around (x, y), clipped to the page.
void dot(ShowPage& p, int x, int y, int r, const unsigned char bgr[3]) {
  for (int yy = y - r; yy <= y + r; ++yy)
    for (int xx = x - r; xx <= x + r; ++xx)
      if (xx >= 0 && yy >= 0 && xx < p.width && yy < p.height)
        std::memcpy(&p.bgr[3 * (static_cast<std::size_t>(yy) * p.width + xx)], bgr, 3);
}

}  // namespace

/// Row by row out of the pixel buffer.
ShowPage keep_page_for_show(const Page& pg, int W, int H) {
  ShowPage p;
  p.width = W;
  p.height = H;
  p.bgr.resize(3 * static_cast<std::size_t>(W) * H);
  for (int y = 0; y < H; ++y)
    std::memcpy(&p.bgr[3 * static_cast<std::size_t>(y) * W], pg.image[y],
                3 * static_cast<std::size_t>(W));
  return p;
}

/// Centre lines 3 pixels thick, end marks 9 pixels wide; a column whose
/// centre is unknown is skipped.
bool write_show(const std::string& path, ShowPage& page, const Page& pg, double dpi) {
  static const unsigned char red[3] = {0, 0, 255}, blue[3] = {255, 64, 0};
  for (int i = 0; i < stave_count(pg); ++i) {
    const int s = stave_row(pg, i);
    int x0 = 0, x1 = -1;
    stave_ends(pg, s, &x0, &x1);
    if (x0 < 0) x0 = 0;
    if (x1 >= page.width) x1 = page.width - 1;
    for (int x = x0; x <= x1; ++x) {
      const double y = stave_centre(pg, s, x);
      if (std::isfinite(y)) dot(page, x, static_cast<int>(std::lround(y)), 1, red);
    }
    for (int x : {x0, x1}) {
      if (x > x1 || !std::isfinite(stave_centre(pg, s, x))) continue;
      dot(page, x, static_cast<int>(std::lround(stave_centre(pg, s, x))), 4, blue);
    }
  }
  return write_png_bgr(path, page.bgr.data(), 3 * static_cast<std::size_t>(page.width), page.width, page.height,
                       dpi);
}

}  // namespace stavefix
