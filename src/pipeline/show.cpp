// --show: the page as read with the stave list drawn over it, a number by
// each stave and the "detect" line's text in a white band above. The stave
// list is read through the small functions at the top, the only place that
// knows where the detector keeps it. No file is written here (show_file.cpp),
// so the library draws the same picture without the codecs.
#include "pipeline/show.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/page.hpp"
#include "pipeline/show_font.hpp"

namespace stavefix {

namespace {

/// Staves of the current page.
int stave_count(const StaveList& pg) { return pg.stave_count; }

/// The row of the stave list that holds the i-th stave from the top.
int stave_row(const StaveList& pg, int i) { return pg.ord[i]; }

/// First and last column of stave row s.
void stave_ends(const StaveList& pg, int s, int* x0, int* x1) {
  *x0 = pg.xl[s];
  *x1 = pg.xr[s];
}

/// The smoothed centre of stave row s at column x (NaN where unknown).
double stave_centre(const StaveList& pg, int s, int x) { return pg.smooth_centre[s][x]; }

/// The line spacing the detector measured for stave row s.
double stave_spacing(const StaveList& pg, int s) { return pg.spacing[s]; }

/// The text of the detector's "detect" line for this page, from the same fields.
std::string detect_caption(const StaveList& pg) {
  char text[64];
  std::snprintf(text, sizeof text, "detect %d (%d-%d)", pg.stave_count, pg.xlmax, pg.xrmin);
  return text;
}

/// Picture pixels per font dot for a page W wide: 1 up to 999 columns, 2 for
/// a 150-dpi page, 4 for a 300-dpi one, so the numbers stay readable when
/// the whole page is on screen.
int show_scale(int W) { return std::max(1, W / 500); }

/// Paints a square of side 2r+1 around picture pixel (x, y), clipped.
void dot(ShowPage& p, int x, int y, int r, const unsigned char bgr[3]) {
  for (int yy = std::max(0, y - r); yy <= y + r && yy < p.height; ++yy)
    for (int xx = std::max(0, x - r); xx <= x + r && xx < p.width; ++xx)
      std::memcpy(&p.bgr[3 * (static_cast<std::size_t>(yy) * p.width + xx)], bgr, 3);
}

/// Fills picture columns x0..x1-1 of rows y0..y1-1 with one colour, clipped.
void box(ShowPage& p, int x0, int y0, int x1, int y1, const unsigned char bgr[3]) {
  for (int y = std::max(0, y0); y < std::min(y1, p.height); ++y)
    for (int x = std::max(0, x0); x < std::min(x1, p.width); ++x)
      std::memcpy(&p.bgr[3 * (static_cast<std::size_t>(y) * p.width + x)], bgr, 3);
}

/// Draws text with its top-left corner at picture pixel (x, y), each font
/// dot a scale x scale square; whatever falls off the picture is clipped.
void draw_text(ShowPage& p, int x, int y, const std::string& text, int scale, const unsigned char bgr[3]) {
  for (char c : text) {
    const unsigned char* g = glyph(c);
    for (int r = 0; r < GLYPH_H; ++r)
      for (int k = 0; k < GLYPH_W; ++k)
        if (g[r] & (0x10 >> k))
          box(p, x + k * scale, y + r * scale, x + (k + 1) * scale, y + (r + 1) * scale, bgr);
    x += GLYPH_ADVANCE * scale;
  }
}

}  // namespace

/// The caption band is 11 font dots high at twice the numbers' scale: the
/// caption's 7 and 2 of margin above and below.
int show_band_height(int W) { return 11 * 2 * show_scale(W); }

/// A white band, then the page row by row out of the pixel buffer (a grey
/// picture's byte into all three channels: the picture is drawn in colour).
ShowPage keep_page_for_show(const Picture& pg, int W, int H) {
  ShowPage p;
  p.width = W;
  p.top = show_band_height(W);
  p.height = p.top + H;
  p.bgr.assign(3 * static_cast<std::size_t>(W) * p.top, 255);
  p.bgr.resize(3 * static_cast<std::size_t>(W) * p.height);
  for (int y = 0; y < H; ++y) {
    unsigned char* dst = &p.bgr[3 * static_cast<std::size_t>(p.top + y) * W];
    if (pg.image.channels == 1)
      for (int x = 0; x < W; ++x) dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = pg.image[y][x];
    else
      std::memcpy(dst, pg.image[y], 3 * static_cast<std::size_t>(W));
  }
  return p;
}

/// Order of drawing: per stave the five lines 1 pixel thick, the centre 3
/// pixels thick over the middle one and the end marks; then, once every
/// curve is down, the numbers on white boxes left of the left ends (against
/// the page edge when there is no room). A column whose centre is unknown
/// is skipped.
void draw_show(ShowPage& page, const StaveList& pg) {
  const int scale = show_scale(page.width);
  const int end_r = std::max(4, 2 * scale);
  for (int i = 0; i < stave_count(pg); ++i) {
    const int s = stave_row(pg, i);
    int x0 = 0, x1 = -1;
    stave_ends(pg, s, &x0, &x1);
    if (x0 < 0) x0 = 0;
    if (x1 >= page.width) x1 = page.width - 1;
    const double d = stave_spacing(pg, s);
    for (int x = x0; x <= x1; ++x) {
      const double y = stave_centre(pg, s, x);
      if (!std::isfinite(y)) continue;
      for (int k = -2; k <= 2; ++k) dot(page, x, page.top + static_cast<int>(std::lround(y + k * d)), 0, show_line);
    }
    for (int x = x0; x <= x1; ++x) {
      const double y = stave_centre(pg, s, x);
      if (std::isfinite(y)) dot(page, x, page.top + static_cast<int>(std::lround(y)), 1, show_centre);
    }
    for (int x : {x0, x1}) {
      if (x > x1 || !std::isfinite(stave_centre(pg, s, x))) continue;
      dot(page, x, page.top + static_cast<int>(std::lround(stave_centre(pg, s, x))), end_r, show_end);
    }
  }
  for (int i = 0; i < stave_count(pg); ++i) {
    const int s = stave_row(pg, i);
    int x0 = 0, x1 = -1;
    stave_ends(pg, s, &x0, &x1);
    x0 = std::max(x0, 0);
    if (x0 > x1 || x0 >= page.width || !std::isfinite(stave_centre(pg, s, x0))) continue;
    const std::string number = std::to_string(i + 1);
    const int w = text_width(number, scale), h = GLYPH_H * scale;
    const int tx = std::max(scale, x0 - end_r - 2 * scale - w);
    const int ty = page.top + static_cast<int>(std::lround(stave_centre(pg, s, x0))) - h / 2;
    box(page, tx - scale, ty - scale, tx + w + scale, ty + h + scale, show_paper);
    draw_text(page, tx, ty, number, scale, show_number);
  }
  const int cs = 2 * scale;
  box(page, 0, 0, page.width, page.top, show_paper);
  draw_text(page, 2 * cs, 2 * cs, detect_caption(pg), cs, show_caption);
}

}  // namespace stavefix
