// music_box: the staves and the text that belongs to them (title, tempo,
// instrument names, lyrics, page number), with a margin.
#include <algorithm>
#include <cmath>
#include <vector>

#include "document/document.hpp"

namespace stavefix {

namespace {

constexpr double INK_REACH = 0.5;  // an ink pixel: at least this share of the way from paper to black
constexpr double GAP = 4.0;        // blank staff spaces that end the music on a side
constexpr double MARGIN = 2.0;     // staff spaces kept around it

/// Ink pixels of pixel line v over [a, b): rows (column = false) or columns.
int ink_in(PlaneRows z, const PaperMap& m, bool column, int v, int a, int b) {
  int n = 0;
  for (int u = a; u < b; ++u) {
    const int x = column ? v : u, y = column ? u : v;
    const float d = z[y][x];
    if (!(d == d)) continue;
    const double p = m.at(x, y);
    if (d >= p + INK_REACH * (255.0 - p)) ++n;
  }
  return n;
}

/// From `from` toward `end` (exclusive): the last line with ink before a
/// blank run of `gap` lines; `from - step` when none has ink.
int reach(PlaneRows z, const PaperMap& m, bool column, int from, int step, int end, int a, int b, int gap) {
  const int need = std::max(2, (b - a) / 500);
  int last = from - step, blank = 0;
  for (int v = from; v != end && blank < gap; v += step) {
    if (ink_in(z, m, column, v, a, b) >= need) {
      last = v;
      blank = 0;
    } else {
      ++blank;
    }
  }
  return last;
}

}  // namespace

/// The staves' box grows up and down, then sideways, over every line with
/// ink until GAP staff spaces without any, and keeps MARGIN spaces more.
/// The staves' box is taken within `within` first: the sheet may have cut
/// off a stave's run into a facing page.
Box music_box(const Picture& pic, const StaveList& st, PlaneRows z, const PaperMap& m, const Box& within) {
  const Box sb = stave_box(pic, st);
  if (sb.width() <= 0) return within;
  Box b{std::max(sb.x0, within.x0), std::max(sb.y0, within.y0), std::min(sb.x1, within.x1),
        std::min(sb.y1, within.y1)};
  if (b.width() <= 0 || b.height() <= 0) return within;
  const double space = std::max(2.0, median_spacing(st));
  const int gap = static_cast<int>(std::ceil(GAP * space));
  b.y0 = reach(z, m, false, b.y0 - 1, -1, within.y0 - 1, b.x0, b.x1, gap);
  b.y1 = reach(z, m, false, b.y1, 1, within.y1, b.x0, b.x1, gap) + 1;
  b.x0 = reach(z, m, true, b.x0 - 1, -1, within.x0 - 1, b.y0, b.y1, gap);
  b.x1 = reach(z, m, true, b.x1, 1, within.x1, b.y0, b.y1, gap) + 1;
  const int margin = static_cast<int>(std::ceil(MARGIN * space));
  b.x0 = std::max(within.x0, b.x0 - margin);
  b.y0 = std::max(within.y0, b.y0 - margin);
  b.x1 = std::min(within.x1, b.x1 + margin);
  b.y1 = std::min(within.y1, b.y1 + margin);
  return b;
}

}  // namespace stavefix
