// Layout of a generated page before bending: where the staves lie and the ink
// that real scores carry around them (notes, bars, clefs, braces, text).
#include <algorithm>
#include <cmath>

#include "pagegen/internal.hpp"

namespace stavefix::pagegen {

namespace {

// Random streams, one per kind of ink, so switching clutter on or off leaves
// the staves where they were.
constexpr std::uint64_t STREAM_STAVES = 0x5157A7E5ull;
constexpr std::uint64_t STREAM_NOTES = 0x0A07E5ull;
constexpr std::uint64_t STREAM_TEXT = 0x7E47ull;
constexpr std::uint64_t STREAM_GAPS = 0x6A95ull;

// Geometry of one stave for the clutter: line rows top first, spacing, ends.
struct Staff {
  double line[5];
  double s;  // spacing
  double t;  // line thickness
  double xl, xr;
};

// Row of half-space step k below the middle line (k = -4 is the top line).
double step_row(const Staff& st, int k) { return st.line[2] + 0.5 * k * st.s; }

// A staff line from column xl to xr, broken by short gaps when asked.
void add_line(const PageParams& p, Rng& gaps, double y, double t, double xl, double xr, std::vector<Shape>& out) {
  double a = xl - 0.5, b = xr + 0.5;
  if (p.gaps && gaps.chance(0.5)) {
    int n = gaps.range(1, 3);
    std::vector<double> at;
    for (int i = 0; i < n; ++i) at.push_back(gaps.uniform(a + 20.0, b - 20.0));
    std::sort(at.begin(), at.end());
    double x = a;
    for (double g : at) {
      double w = gaps.uniform(2.0, 5.0);
      if (g > x) out.push_back(quad(x, g, y - 0.5 * t, y + 0.5 * t));
      x = std::max(x, g + w);
    }
    if (x < b) out.push_back(quad(x, b, y - 0.5 * t, y + 0.5 * t));
    return;
  }
  out.push_back(quad(a, b, y - 0.5 * t, y + 0.5 * t));
}

// Clef-like ink at the start of a stave: a tall stroke, a ring and a dot.
void add_clef(const Staff& st, std::vector<Shape>& out) {
  double s = st.s;
  double x = st.xl + 2.0 * s;
  double w = std::max(1.0, 0.3 * s);
  out.push_back(quad(x, x + w, st.line[0] - 1.5 * s, st.line[4] + 1.2 * s));
  out.push_back(ellipse(x + 0.2 * s, step_row(st, 1), 1.2 * s, 1.4 * s, 0.3, 0.8 * s, 1.0 * s));
  out.push_back(ellipse(x - 0.4 * s, st.line[4] + 1.0 * s, 0.35 * s, 0.35 * s, 0.0));
}

// Ledger lines for a head at step k, centred on column cx.
void add_ledgers(const Staff& st, int k, double cx, std::vector<Shape>& out) {
  double hw = 1.1 * st.s;
  for (int j = 6; j <= std::abs(k); j += 2) {
    double y = step_row(st, k < 0 ? -j : j);
    out.push_back(quad(cx - hw, cx + hw, y - 0.5 * st.t, y + 0.5 * st.t));
  }
}

// Bar line through the stave at column x, its axis kept in bars.
void add_bar(const Staff& st, double x, std::vector<Shape>& out, std::vector<Vertical>& bars) {
  double w = std::max(1.2, 1.5 * st.t);
  out.push_back(quad(x - 0.5 * w, x + 0.5 * w, st.line[0] - 0.5 * st.t, st.line[4] + 0.5 * st.t));
  bars.push_back({x, st.line[0], x, st.line[4]});
}

// One note: head (filled or open) at step k, with ledger lines.
void add_head(const Staff& st, Rng& r, double cx, int k, std::vector<Shape>& out) {
  double s = st.s;
  double a = 0.62 * s, b = 0.42 * s, tilt = -0.35;
  if (r.chance(0.75)) {
    out.push_back(ellipse(cx, step_row(st, k), a, b, tilt));
  } else {
    double ring = std::max(1.0, 0.16 * s);
    out.push_back(ellipse(cx, step_row(st, k), a, b, tilt, a - ring, b - 0.8 * ring));
  }
  add_ledgers(st, k, cx, out);
}

// Notes and bars of one stave, left to right, some beamed in groups.
void add_music(const Staff& st, Rng& r, std::vector<Shape>& out, std::vector<Vertical>& bars) {
  double s = st.s;
  add_clef(st, out);
  double sw = std::max(1.0, 0.12 * s);  // stem width
  double a = 0.62 * s;
  double x = st.xl + 5.0 * s;
  double bar = x + r.uniform(14.0, 26.0) * s;
  while (x < st.xr - 3.0 * s) {
    if (x > bar - 2.0 * s) {
      if (bar < st.xr - 3.0 * s) add_bar(st, bar, out, bars);
      x = bar + 2.0 * s;
      bar = x + r.uniform(14.0, 26.0) * s;
      continue;
    }
    int group = r.chance(0.35) ? r.range(2, 4) : 1;
    std::vector<double> xs;
    std::vector<int> ks;
    for (int i = 0; i < group && x < bar - 2.0 * s; ++i) {
      xs.push_back(x);
      ks.push_back(r.range(-7, 7));
      x += group > 1 ? r.uniform(2.2, 3.0) * s : r.uniform(2.5, 4.5) * s;
    }
    int sum = 0;
    for (int k : ks) sum += k;
    bool up = sum >= 0;  // heads low on the stave carry stems upwards
    double dir = up ? -1.0 : 1.0;
    size_t n = xs.size();
    // Stem ends: straight for a single note, on a sloped beam for a group.
    double tip0 = step_row(st, ks[0]) + dir * 3.5 * s;
    double tip1 = step_row(st, ks[n - 1]) + dir * 3.5 * s;
    for (size_t i = 0; i < n; ++i) {
      double hy = step_row(st, ks[i]) + dir * 3.5 * s;
      tip0 = up ? std::min(tip0, hy) : std::max(tip0, hy);
    }
    tip1 = tip0 + (tip1 - tip0) * 0.3;
    double sx0 = 0, sx1 = 0;
    for (size_t i = 0; i < n; ++i) {
      add_head(st, r, xs[i], ks[i], out);
      double sx = up ? xs[i] + a * 0.93 - sw : xs[i] - a * 0.93;
      if (i == 0) sx0 = sx;
      sx1 = sx;
      double hy = step_row(st, ks[i]);
      double tip = n > 1 ? tip0 + (tip1 - tip0) * (xs[i] - xs[0]) / (xs[n - 1] - xs[0]) : hy + dir * 3.5 * s;
      out.push_back(quad(sx, sx + sw, std::min(hy, tip), std::max(hy, tip)));
    }
    if (n > 1) {
      double slope = (tip1 - tip0) / (xs[n - 1] - xs[0]);
      double bt = 0.5 * s;
      double ya = up ? tip0 : tip0 - bt;
      out.push_back(quad(sx0, sx1 + sw, ya, ya + bt, slope));
    }
  }
  add_bar(st, st.xr - 0.5 * std::max(1.2, 1.5 * st.t) + 0.5, out, bars);
}

// Running scales: groups of six to eight notes a step apart, rising or
// falling, their stems on the side away from the run and their beams (one or
// two) following the run's slope, so that the beams cross the staff lines at
// a slant for long stretches, as in engraved studies.
void add_runs(const Staff& st, Rng& r, std::vector<Shape>& out, std::vector<Vertical>& bars) {
  double s = st.s;
  add_clef(st, out);
  double sw = std::max(1.0, 0.12 * s);
  double a = 0.62 * s;
  double x = st.xl + 5.0 * s;
  while (x < st.xr - 24.0 * s) {
    int n = r.range(6, 8);
    int step = r.chance(0.5) ? 1 : -1;
    int k0 = r.range(-5, 5);
    int k1 = k0 + step * (n - 1);
    if (k1 < -8 || k1 > 8) {
      step = -step;
      k1 = k0 + step * (n - 1);
    }
    bool up = k0 + k1 >= 0;  // a run low on the stave carries its stems upwards
    double dir = up ? -1.0 : 1.0;
    double dx = r.uniform(2.2, 2.8) * s;
    double tip0 = step_row(st, k0) + dir * 3.5 * s;
    double tip1 = step_row(st, k1) + dir * 3.5 * s;
    double sx0 = 0, sx1 = 0;
    for (int i = 0; i < n; ++i) {
      int k = k0 + step * i;
      double cx = x + i * dx;
      add_head(st, r, cx, k, out);
      double sx = up ? cx + a * 0.93 - sw : cx - a * 0.93;
      if (i == 0) sx0 = sx;
      sx1 = sx;
      double hy = step_row(st, k);
      double tip = tip0 + (tip1 - tip0) * i / (n - 1);
      out.push_back(quad(sx, sx + sw, std::min(hy, tip), std::max(hy, tip)));
    }
    double slope = (tip1 - tip0) / (sx1 - sx0);
    double bt = 0.5 * s;
    int beams = r.chance(0.5) ? 2 : 1;
    for (int b = 0; b < beams; ++b) {
      double ya = tip0 - dir * 0.75 * s * b - (up ? 0.0 : bt);
      out.push_back(quad(sx0, sx1 + sw, ya, ya + bt, slope));
    }
    x += n * dx + r.uniform(1.0, 3.0) * s;
  }
  add_bar(st, st.xr - 0.5 * std::max(1.2, 1.5 * st.t) + 0.5, out, bars);
}

// A row of blocky glyphs of height gh with its top at row y, from column x0 to x1.
void add_text(Rng& r, double y, double gh, double x0, double x1, std::vector<Shape>& out) {
  double cell = gh / 5.0;
  double x = x0;
  while (x < x1 - 4.0 * cell) {
    int letters = r.range(2, 8);
    for (int i = 0; i < letters && x < x1 - 4.0 * cell; ++i) {
      for (int cx = 0; cx < 3; ++cx)
        for (int cy = 0; cy < 5; ++cy)
          if (r.chance(0.5)) out.push_back(quad(x + cx * cell, x + (cx + 1) * cell, y + cy * cell, y + (cy + 1) * cell));
      x += 4.0 * cell;
    }
    x += r.uniform(3.0, 8.0) * cell;
  }
}

// Chords packed above the stave, as in a treble stave of repeated chords:
// three heads on ledger lines above the top line, stems up from the lowest
// to a double beam over every four, a bar every sixteen.
void add_crowd(const Staff& st, Rng& r, std::vector<Shape>& out, std::vector<Vertical>& bars) {
  const double s = st.s, sw = std::max(1.0, 0.12 * s), a = 0.62 * s;
  add_clef(st, out);
  const double beam = step_row(st, -19);
  double x = st.xl + 5.0 * s, first = 0.0;
  int n = 0;
  while (x < st.xr - 4.0 * s) {
    const int low = r.chance(0.5) ? -6 : -7;
    for (int k = low; k >= low - 4; k -= 2) add_head(st, r, x, k, out);
    const double sx = x + a * 0.93 - sw;
    out.push_back(quad(sx, sx + sw, beam, step_row(st, low)));
    if (n % 4 == 0) first = sx;
    if (n % 4 == 3) {
      out.push_back(quad(first, sx + sw, beam, beam + 0.5 * s));
      out.push_back(quad(first, sx + sw, beam + 0.8 * s, beam + 1.3 * s));
    }
    ++n;
    x += 2.6 * s;
    if (n % 16 == 0 && x < st.xr - 6.0 * s) {
      add_bar(st, x, out, bars);
      x += 2.0 * s;
    }
  }
  add_bar(st, st.xr - 0.5 * std::max(1.2, 1.5 * st.t) + 0.5, out, bars);
}

// A change in the middle of the stave: a thin and a thick bar, then a time
// signature's two digits filling the stave's upper and lower halves.
void add_change(const Staff& st, std::vector<Shape>& out, std::vector<Vertical>& bars) {
  const double s = st.s, x = 0.5 * (st.xl + st.xr);
  add_bar(st, x, out, bars);
  out.push_back(quad(x + 0.5 * s, x + 1.0 * s, st.line[0] - 0.5 * st.t, st.line[4] + 0.5 * st.t));
  for (int k : {-2, 2}) out.push_back(ellipse(x + 2.3 * s, step_row(st, k), 0.8 * s, 1.0 * s, 0.0, 0.4 * s, 0.55 * s));
}

// Brace joining two staves: a bracket with hooks left of the stave start.
void add_brace(const Staff& top, const Staff& bottom, std::vector<Shape>& out) {
  double s = top.s;
  double w = std::max(2.0, 0.5 * s);
  double x = top.xl - 1.2 * s;
  double y0 = top.line[0] - 0.5 * s, y1 = bottom.line[4] + 0.5 * s;
  out.push_back(quad(x - w, x, y0, y1));
  out.push_back(quad(x - w, x + 1.0 * s, y0 - w, y0, -0.3));
  out.push_back(quad(x - w, x + 1.0 * s, y1, y1 + w, 0.3));
  // The system line joins the two staves at their left end.
  double tw = std::max(1.0, top.t);
  out.push_back(quad(top.xl - 0.5, top.xl - 0.5 + tw, top.line[0], bottom.line[4]));
}

}  // namespace

void lay_out(const PageParams& p, std::vector<StaveTruth>& staves, std::vector<Shape>& shapes) {
  const Rect page = page_rect(p);
  if (page.x0 != 0 || page.y0 != 0 || page.x1 != p.width || page.y1 != p.height) {
    // A page inset in the frame: laid out as a page of its own size, then moved
    // by whole pixels, so only the table around it is new.
    PageParams q = p;
    q.width = page.x1 - page.x0;
    q.height = page.y1 - page.y0;
    q.margin_left = q.margin_top = q.margin_right = q.margin_bottom = 0;
    lay_out(q, staves, shapes);
    const double ox = page.x0, oy = page.y0;
    for (StaveTruth& st : staves) {
      for (double& y : st.lines) y += oy;
      st.x_left += page.x0;
      st.x_right += page.x0;
      for (Vertical& b : st.bars) b = {b.x0 + ox, b.y0 + oy, b.x1 + ox, b.y1 + oy};
    }
    for (Shape& sh : shapes) {
      sh.x0 += ox;
      sh.x1 += ox;
      sh.cx += ox;
      sh.ya += oy;
      sh.yb += oy;
      sh.cy += oy;
    }
    return;
  }
  Rng rs(p.seed ^ (STREAM_STAVES << 20));
  Rng rn(p.seed ^ (STREAM_NOTES << 20));
  Rng rt(p.seed ^ (STREAM_TEXT << 20));
  Rng rg(p.seed ^ (STREAM_GAPS << 20));
  rs.next();
  rn.next();
  rt.next();
  rg.next();
  const int W = p.width, H = p.height, n = p.staves;
  const double s = p.spacing, t = p.thickness;
  double top = 0.05 * H, pitch = 0.9 * H / n;
  int xl = static_cast<int>(0.07 * W), xr = W - 1 - static_cast<int>(0.06 * W);
  int indent = static_cast<int>(0.06 * W);
  staves.clear();
  shapes.clear();
  std::vector<Staff> st(n);
  for (int i = 0; i < n; ++i) {
    StaveTruth tr;
    double c = top + pitch * (i + 0.5) + rs.uniform();
    for (int k = 0; k < 5; ++k) tr.lines[k] = c + (k - 2) * s;
    tr.x_left = (i == 0 && p.indent_first) ? xl + indent : xl;
    tr.x_right = (i == n - 1 && p.short_last) ? W / 2 + (xr - W / 2) / 3 : xr;
    tr.spacing = s;
    staves.push_back(tr);
    for (int k = 0; k < 5; ++k) st[i].line[k] = tr.lines[k];
    st[i].s = s;
    st[i].t = t;
    st[i].xl = tr.x_left;
    st[i].xr = tr.x_right;
    for (int k = 0; k < 5; ++k) add_line(p, rg, tr.lines[k], t, tr.x_left, tr.x_right, shapes);
  }
  if (p.braces)
    for (int i = 0; i + 1 < n; i += 2) add_brace(st[i], st[i + 1], shapes);
  if (p.notes)
    for (int i = 0; i < n; ++i) {
      if (p.beam_runs)
        add_runs(st[i], rn, shapes, staves[i].bars);
      else if (p.crowd)
        add_crowd(st[i], rn, shapes, staves[i].bars);
      else
        add_music(st[i], rn, shapes, staves[i].bars);
      if (p.mid_change) add_change(st[i], shapes, staves[i].bars);
    }
  if (p.text) {
    // Lyrics or titles in the middle of each gap that has room for them.
    for (int i = 0; i <= n; ++i) {
      double above = i == 0 ? 0.0 : st[i - 1].line[4] + 3.0 * s;
      double below = i == n ? H - 1.0 : st[i].line[0] - 3.0 * s;
      double room = below - above;
      if (room < 2.5 * s) continue;
      double gh = std::min(1.6 * s, 0.5 * room);
      double x0 = i == 0 ? 0.3 * W : xl;
      double x1 = i == 0 ? 0.7 * W : rt.uniform(0.5, 1.0) * xr;
      add_text(rt, 0.5 * (above + below - gh), gh, x0, x1, shapes);
    }
  }
}

}  // namespace stavefix::pagegen
