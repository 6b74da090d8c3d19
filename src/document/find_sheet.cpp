// find_sheet: the sheet of paper around the staves, bounded by the table or
// by the gutter before a facing page.
#include <algorithm>
#include <cmath>
#include <vector>

#include "document/document.hpp"

namespace stavefix {

namespace {

constexpr double PAPER_SPAN = 0.5;  // share of paper tiles a tile line of the sheet has
constexpr double EDGE = 0.2;        // step darker that ends the sheet, as a share of paper-to-black
constexpr double VALLEY = 0.1;      // rise out of a gutter's shadow, as a share of paper-to-black
constexpr double LIGHT_SPAN = 0.5;  // share of light pixels a pixel line of the sheet has
// The table's edge is a soft shadow on a photo: the cut lies this share of a
// tile inside the first line that is mostly table.
constexpr double SHADOW_EDGE = 0.1;
// Paper darker by `rise` within two tile lines that then levels off (the
// line after darkens by less than this share of the step) is the edge of
// other paper: a facing page or a sheet beneath, turned from the light. A
// lamp's fall-off darkens a few levels a tile; a gutter's shadow keeps
// darkening into the gutter.
constexpr double STEP_FLAT = 0.5;
// Staff spaces between the staves' typical ends and where a sheet's thin
// edge is sought: on the left clear of the brackets and braces that start a
// system, on the right of the final bar lines.
constexpr double EDGE_CLEAR_LEFT = 4.0;
constexpr double EDGE_CLEAR_RIGHT = 1.0;

// One side's walk outward over tile lines: where the sheet ends.
struct Stop {
  int line;        // last tile line of the sheet
  bool table;      // ended at a darker line (table, border; else a gutter or the plane's edge)
  bool valley;     // ended in a gutter: cut at the middle of the darkest line
  bool other;      // ended at other paper (a step darker): cut between the two, as at a table
  int darkest;     // the darkest tile line passed (for a gutter)
  double cut;      // darkness between the sheet's paper and the table's (for a table)
};

/// A tile line's share of paper tiles and its mean measured level over the
/// tiles a..b of the other axis (NaN when none has a level).
void tile_line(const PaperMap& m, bool column, int line, int a, int b, double* share, double* mean) {
  int paper = 0, n = 0, k = 0;
  double sum = 0.0;
  for (int t = a; t <= b; ++t) {
    const std::size_t i = column ? static_cast<std::size_t>(t) * m.nx + line : static_cast<std::size_t>(line) * m.nx + t;
    ++n;
    if (m.paper[i]) ++paper;
    if (!std::isnan(m.raw[i])) {
      sum += m.raw[i];
      ++k;
    }
  }
  *share = n ? static_cast<double>(paper) / n : 0.0;
  *mean = k ? sum / k : std::nan("");
}

/// Walks tile lines from `from` by `step` while they hold paper. A line
/// darker than the one before by EDGE is the table or a border (a lamp's
/// fall-off darkens far less from one tile to the next); paper darker by
/// VALLEY within two lines, and as dark after them, is other paper; a line
/// lighter again by VALLEY after darker ones means the walk crossed a gutter
/// into a facing page.
Stop walk(const PaperMap& m, bool column, int from, int step, int end, int a, int b) {
  const double rise = VALLEY * (255.0 - m.page_paper);
  Stop s{from, false, false, false, from, 0.0};
  double lightest = 255.0, darkest = -1.0, before = std::nan(""), before2 = std::nan("");
  bool fell = false;  // darkened by `rise` after the lightest line so far
  for (int line = from; line != end; line += step) {
    double share, mean;
    tile_line(m, column, line, a, b, &share, &mean);
    if (std::isnan(mean)) {  // past the warped page: its edge is the sheet's
      s.table = !std::isnan(before);
      s.cut = before;
      return s;
    }
    if (!std::isnan(before) && (share < PAPER_SPAN || mean > before + EDGE * (255.0 - before))) {
      s.table = true;
      s.cut = (before + mean) / 2.0;
      return s;
    }
    if (!std::isnan(before2) && mean > before2 + rise) {
      double next_share, next = std::nan("");
      if (line + step != end) tile_line(m, column, line + step, a, b, &next_share, &next);
      if (std::isnan(next) || next < mean + STEP_FLAT * (mean - before2)) {
        s.table = s.other = true;
        s.line = line - 2 * step;
        s.cut = (before2 + mean) / 2.0;
        return s;
      }
    }
    if (fell && mean < darkest - rise) {
      s.valley = true;
      s.line = s.darkest - step;
      return s;
    }
    if (!fell) lightest = std::min(lightest, mean);
    if (mean > lightest + rise) fell = true;
    if (fell && mean > darkest) {
      darkest = mean;
      s.darkest = line;
    }
    s.line = line;
    before2 = before;
    before = mean;
  }
  return s;
}

/// The first pixel line outward from `from` (toward `end`, exclusive) whose
/// share of pixels lighter than `cut` over [a, b) drops below LIGHT_SPAN:
/// the table's edge.
int light_edge(PlaneRows z, bool column, int from, int step, int end, int a, int b, double cut) {
  for (int v = from; v != end; v += step) {
    int light = 0, n = 0;
    for (int u = a; u < b; ++u) {
      const float d = column ? z[u][v] : z[v][u];
      ++n;
      if (d <= cut) ++light;  // NaN (no page) is not
    }
    if (n > 0 && light < LIGHT_SPAN * n) return v;
  }
  return end;
}

}  // namespace

/// From the tiles that hold the staves, each side walks outward over tile lines
/// (columns, then rows, over the span found so far) while they show paper.
/// Where it meets the table, the edge is found to the pixel by the share of
/// pixels lighter than halfway between the paper and the table; where it
/// crosses a gutter (the paper darkens, then lightens again) the sheet ends in
/// the gutter's darkest line. The staves stay whole. Between the staves and the
/// sides so found, a sheet's own thin straight edge ends it too (sheet_edge).
Box find_sheet(const Picture& pic, const StaveList& st, const PaperMap& m) {
  const Box whole{0, 0, m.W, m.H};
  const Box sb = stave_box(pic, st);
  if (sb.width() <= 0 || m.nx == 0) return whole;
  // The walks span the staves' typical ends: staves that ran on into a
  // facing page's lines do not take them past its gutter.
  const Box typical = stave_box(pic, st, true);
  if (typical.width() <= 0) return whole;  // the typical ends lie off the plane
  const int T = m.T;
  int tx0 = typical.x0 / T, tx1 = (typical.x1 - 1) / T, ty0 = sb.y0 / T, ty1 = (sb.y1 - 1) / T;
  // Each walk starts in the middle of the staves, so that it knows the
  // paper before a gutter's shadow, however wide.
  const int cx = (tx0 + tx1) / 2, cy = (ty0 + ty1) / 2;
  const Stop left = walk(m, true, cx, -1, -1, ty0, ty1);
  const Stop right = walk(m, true, cx, 1, m.nx, ty0, ty1);
  tx0 = std::min(tx0, left.line);
  tx1 = std::max(tx1, right.line);
  const Stop top = walk(m, false, cy, -1, -1, tx0, tx1);
  const Stop bottom = walk(m, false, cy, 1, m.ny, tx0, tx1);
  ty0 = std::min(ty0, top.line);
  ty1 = std::max(ty1, bottom.line);
  // Pixel edges: the plane's edge, a gutter's middle, or the table's edge
  // sought from the middle of the last paper tile (from the plane's last
  // line when the plane ends before that middle: a last tile narrower than
  // half a tile, on any side).
  const int ya = ty0 * T, yb = std::min(m.H, ty1 * T + T);
  const int xa = tx0 * T, xb = std::min(m.W, tx1 * T + T);
  const int in = std::max(2, static_cast<int>(SHADOW_EDGE * T));
  Box b = whole;
  if (left.valley) b.x0 = left.darkest * T + T / 2;
  else if (left.table) b.x0 = light_edge(pic.zo, true, std::min(m.W - 1, tx0 * T + T / 2), -1, -1, ya, yb, left.cut) + in;
  if (right.valley) b.x1 = right.darkest * T + T / 2;
  else if (right.table) b.x1 = light_edge(pic.zo, true, std::min(m.W - 1, tx1 * T + T / 2), 1, m.W, ya, yb, right.cut) - in + 1;
  if (top.valley) b.y0 = top.darkest * T + T / 2;
  else if (top.table) b.y0 = light_edge(pic.zo, false, std::min(m.H - 1, ty0 * T + T / 2), -1, -1, xa, xb, top.cut) + in;
  if (bottom.valley) b.y1 = bottom.darkest * T + T / 2;
  else if (bottom.table) b.y1 = light_edge(pic.zo, false, std::min(m.H - 1, ty1 * T + T / 2), 1, m.H, xa, xb, bottom.cut) - in + 1;
  // Every stave stays whole, and a gutter never cuts the text beside the
  // staves (an instrument's name): a page's own edge curling up into the
  // light looks like a gutter too.
  if (left.valley || right.valley || top.valley || bottom.valley) {
    const Box music = music_box(pic, st, pic.zo, m, whole);
    if (left.valley) b.x0 = std::min(b.x0, music.x0);
    if (right.valley) b.x1 = std::max(b.x1, music.x1);
    if (top.valley) b.y0 = std::min(b.y0, music.y0);
    if (bottom.valley) b.y1 = std::max(b.y1, music.y1);
  }
  // A sheet's own thin edge between the staves and the cut so far, where the
  // paper beyond is as light as the sheet's.
  const double sp = median_spacing(st);
  const int clear_left = static_cast<int>(std::ceil(EDGE_CLEAR_LEFT * sp));
  const int clear_right = static_cast<int>(std::ceil(EDGE_CLEAR_RIGHT * sp));
  bool edge_left = false, edge_right = false;
  if (typical.x1 + clear_right < b.x1) {
    const int e = sheet_edge(pic.zo, true, typical.x1 + clear_right, b.x1, sb.y0, sb.y1);
    edge_right = e != b.x1;
    b.x1 = e;
  }
  if (typical.x0 - clear_left > b.x0) {
    const int e = sheet_edge(pic.zo, true, typical.x0 - clear_left, b.x0 - 1, sb.y0, sb.y1);
    edge_left = e != b.x0 - 1;
    b.x0 = e + 1;
  }
  // A stave that ran on past a gutter, onto other paper or past a sheet's
  // edge ran into the facing page's lines: there the cut spares the staves'
  // typical ends only.
  const bool beyond_left = left.valley || left.other || edge_left;
  const bool beyond_right = right.valley || right.other || edge_right;
  b.x0 = std::min(b.x0, beyond_left ? typical.x0 : sb.x0);
  b.x1 = std::max(b.x1, beyond_right ? typical.x1 : sb.x1);
  b.y0 = std::min(b.y0, sb.y0);
  b.y1 = std::max(b.y1, sb.y1);
  return b;
}

}  // namespace stavefix
