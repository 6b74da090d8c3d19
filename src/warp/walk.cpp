// The band walk: row facts and target-row bounds (row_facts, first_target_row,
// last_target_row), the crushed-grid report, the row loops of the general and
// the level form, and walk_band with its loop over rows.
#include "warp/walk.hpp"

#include <algorithm>
#include <cstdio>

#include "warp/general_pixel.hpp"
#include "warp/level_columns.hpp"
#include "warp/level_pixel.hpp"

namespace stavefix {

/// Summary of one row: whether the level form applies to it (the landing row
/// summed in single precision, as the walk does) and whether every landing row
/// lies in [-0.5, H - 0.5), and with bounds the min and max landing row (NaN
/// left out; else they stay infinite).
RowFacts row_facts(PlaneRows zx, PlaneRows zy, int r, int W, int H, bool bounds) {
  const float fr = static_cast<float>(r);
  const float* rx = zx[r];
  const float* ry = zy[r];
  RowFacts f{INFINITY, -INFINITY, true, true};
  if (bounds) {
    for (int c = 0; c < W; ++c) {
      const float y = fr + ry[c];
      f.lo = y < f.lo ? y : f.lo;
      f.hi = y > f.hi ? y : f.hi;
    }
  }
  // In blocks without a branch (so the compiler can use vector compares),
  // stopping at the first block with a point off the level form.
  const float bottom = static_cast<float>(H) - 0.5f;
  for (int c0 = 0; c0 < W; c0 += 64) {
    const int c1 = std::min(W, c0 + 64);
    unsigned off = 0, out = 0;
    for (int c = c0; c < c1; ++c) {
      const float y = fr + ry[c];
      const float m = std::fabs(y);
      off |= !((rx[c] == 0) & ((y == 0) | ((m >= 1) & (m < 0x1p20f))));
      out |= !((y >= -0.5f) & (y < bottom));
    }
    if (out) f.inside = false;
    if (off) {
      f.level = f.inside = false;
      break;
    }
  }
  return f;
}

namespace {

/// cell_of for a bound that may be far off the page or infinite; monotone.
int bound_cell(double v, int H) {
  if (!(v > -4)) return -5;
  if (!(v < H + 4.0)) return H + 4;
  return cell_of(v);
}

}  // namespace

/// Every corner of a sub-cell of row i lies at (Y + Y') / 2 + 0.5 for two of
/// the landing rows around it, so at or above min + 0.5 (rounding is monotone);
/// a target may be moved one row from its corner's cell.
int first_target_row(const RowFacts* facts, int i, int H) {
  const int r0 = i == 0 ? 0 : i - 1, r2 = i == H - 1 ? i : i + 1;
  double lo = std::min({facts[r0].lo, facts[i].lo, facts[r2].lo});
  if (i == 0) lo = std::min(lo, static_cast<double>(facts[0].lo) - 1);  // row beyond the top
  return bound_cell(lo + 0.5, H) - 1;
}

/// The same bound from below.
int last_target_row(const RowFacts* facts, int i, int H) {
  const int r0 = i == 0 ? 0 : i - 1, r2 = i == H - 1 ? i : i + 1;
  double hi = std::max({facts[r0].hi, facts[i].hi, facts[r2].hi});
  if (i == H - 1) hi = std::max(hi, static_cast<double>(facts[i].hi) + 1);  // beyond the bottom
  return bound_cell(hi + 0.5, H) + 1;
}

/// Prints the crushed-grid report: neighbour columns and rows, then the
/// half-way corners BR, BL, TL, TR.
void crushed_report(const int c[3], const int r[3], const double cx[4], const double cy[4]) {
  report("Crushed grid: %d %d %d %d %d %d\n", c[0], c[1], c[2], r[0], r[1], r[2]);
  report("(%g,%g)(%g,%g)(%g,%g)(%g,%g)\n", cx[TL], cy[TL], cx[TR], cy[TR], cx[BL], cy[BL], cx[BR],
         cy[BR]);
  report_end();
}

namespace {

/// One source row i in the general form.
template <class Sink>
void general_row(const Landing* const rows[3], const int r[3], int i, const WarpPage& pg,
                 Sink& out) {
  const float* zrow = pg.z[i];
  for (int j = 0; j < pg.W; ++j) {
    const float zv = zrow[j];
    if (std::isnan(zv)) continue;
    general_pixel(rows, r, i, j, zv, pg, out);
  }
}

/// A pixel of a level row with every check (out of line, to keep the row loop small).
template <class Sink>
[[gnu::noinline]] void level_pixel_checked(const Landing* const rows[3], const int r[3], int i,
                                           int j, float zv, const WarpPage& pg, Sink& out,
                                           SharedCorner& left) {
  level_pixel<false>(rows, r, i, j, zv, pg, out, left);
}

/// One level source row i; inside: every landing row around it lies in
/// [-0.5, H - 0.5) (see level_pixel). With a column kernel (inside rows of
/// shares written straight into zo, `cols` their view) the pixels it can do
/// go to it, the others, one at a time, to level_pixel.
template <class Sink>
void level_row(const Landing* const rows[3], const int r[3], int i, bool inside,
               const WarpPage& pg, Sink& out, LevelColumns kernel = nullptr,
               const LevelRow* cols = nullptr) {
  const float* zrow = pg.z[i];
  SharedCorner left = middle_right(rows, -1);
  for (int j = 0; j < pg.W; ++j) {
    if (kernel && j > 0) {
      const int k = kernel(*cols, j);
      if (k > j) {
        if (k == pg.W) break;
        left = middle_right(rows, k - 1);
        j = k;
      }
    }
    const float zv = zrow[j];
    if (std::isnan(zv)) {
      left = middle_right(rows, j);
      continue;
    }
    if (inside & (j + 1 < pg.W) & std::isfinite(zv / 4))
      level_pixel<true>(rows, r, i, j, zv, pg, out, left);
    else
      level_pixel_checked(rows, r, i, j, zv, pg, out, left);
  }
}

/// True when every landing row around row i lies in [-0.5, H - 0.5); not
/// claimed for the top and bottom rows, whose rows beyond the border are moved.
bool rows_inside(const RowFacts* facts, const int r[3], int i, int H) {
  return i > 0 && i < H - 1 && facts[r[0]].inside && facts[r[1]].inside && facts[r[2]].inside;
}

}  // namespace

/// The landing rows above, at and below row i come from a ring of three (by
/// row index modulo 3) and the two rows beyond the top and bottom borders; a
/// clamped neighbour stands for the pixel one step beyond the border. A row
/// whose targets all lie below the band's limit writes straight into zo.
void walk_band(const WarpPage& pg, PlaneRows zo, const RowFacts* facts, const WarpOptions& opt,
               Band& b, int k, const std::atomic<int>& first_fatal) {
  const int W = pg.W, H = pg.H;
  const std::size_t n = static_cast<std::size_t>(W) + 2;
  b.landing.resize(5 * n);
  Landing* ring[3] = {&b.landing[0], &b.landing[n], &b.landing[2 * n]};
  Landing* beyond_top = &b.landing[3 * n];
  Landing* beyond_bottom = &b.landing[4 * n];
  // The ring's landing rows alone, for the column kernels (inside rows only,
  // so never the rows beyond the borders).
  const LevelColumns kernel = level_columns(opt.vectors);
  if (kernel) b.level_y.resize(3 * n);
  double* ring_y[3] = {nullptr, nullptr, nullptr};
  if (kernel)
    for (int m = 0; m < 3; ++m) ring_y[m] = &b.level_y[m * n];
  if (b.i0 >= b.i1) return;
  // A kernel reads only level rows: the others need no copy of their rows.
  auto level_ys = [&](int row) { return facts[row].level ? ring_y[row % 3] : nullptr; };
  if (b.i0 > 0)
    land_row(ring[(b.i0 - 1) % 3], pg.zx, pg.zy, b.i0 - 1, W, 0, facts[b.i0 - 1].level,
             level_ys(b.i0 - 1));
  land_row(ring[b.i0 % 3], pg.zx, pg.zy, b.i0, W, 0, facts[b.i0].level, level_ys(b.i0));
  DirectSink direct{zo};
  LogSink logged{zo, b.limit, &b.log};
  for (int i = b.i0; i < b.i1; ++i) {
    if (k > 0 && first_fatal.load(std::memory_order_relaxed) < k) return;
    const int r[3] = {i == 0 ? i : i - 1, i, i == H - 1 ? i : i + 1};
    if (i + 1 < H)
      land_row(ring[(i + 1) % 3], pg.zx, pg.zy, i + 1, W, 0, facts[i + 1].level,
               level_ys(i + 1));
    if (i == 0) land_row(beyond_top, pg.zx, pg.zy, 0, W, -1, facts[0].level);
    if (i == H - 1) land_row(beyond_bottom, pg.zx, pg.zy, i, W, 1, facts[i].level);
    const Landing* rows[3] = {i == 0 ? beyond_top : ring[(i + 2) % 3], ring[i % 3],
                              i == H - 1 ? beyond_bottom : ring[(i + 1) % 3]};
    const bool level =
        !opt.force_general && facts[r[0]].level && facts[r[1]].level && facts[r[2]].level;
    const bool straight = b.limit < 0 || first_target_row(facts, i, H) > b.limit;
    const bool inside = level && rows_inside(facts, r, i, H);
    if (straight) {
      if (level && inside && kernel) {
        const LevelRow cols{{ring_y[(i + 2) % 3], ring_y[i % 3], ring_y[(i + 1) % 3]},
                            pg.z[i], zo, W};
        level_row(rows, r, i, inside, pg, direct, kernel, &cols);
      } else if (level) {
        level_row(rows, r, i, inside, pg, direct);
      } else {
        general_row(rows, r, i, pg, direct);
      }
    } else {
      if (level) level_row(rows, r, i, inside, pg, logged);
      else general_row(rows, r, i, pg, logged);
    }
  }
}

}  // namespace stavefix
