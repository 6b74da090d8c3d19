// The vertical displacement plane zy: anchors on the stave curves, ramps
// between them down each column, and the sideways extension past the range.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "core/parallel.hpp"
#include "field/field.hpp"

namespace stavefix {

namespace {

// The field may neither fold nor tear: between two anchors of a column a
// source row lands MIN_STEP..MAX_STEP rows below the one above it, and a
// row's displacement changes by at most MAX_SHEAR from one column to the
// next. Together (step - 1 + shear < 1) they keep every warped pixel within
// two output rows and two output columns, and never turned over.
constexpr double MIN_STEP = 0.75;
constexpr double MAX_STEP = 1.25;
constexpr float MAX_SHEAR = 0.5f;

// Anchors of each column of the range, kept sorted by row (at most one anchor
// per stave and column, so `cap` = the stave count a column), and the
// per-column state of the top-down walk. Sized by the page, once per page.
struct Anchors {
  int cap = 0;
  std::vector<int> count;
  std::vector<int> row;     // column x's anchors at x * cap
  std::vector<float> value;
  std::vector<int> next;
  std::vector<float> ramp_value;
  std::vector<float> ramp_step;
  std::vector<std::uint32_t> ramping;  // all ones between two anchors (the value steps), else 0
  std::vector<int> value_column;  // column whose values a column without anchors takes
  std::vector<int> bare;          // the columns of the range without anchors
  std::vector<int> row_first;     // anchors of row y: row_column[row_first[y] .. row_first[y + 1])
  std::vector<int> row_column;

  Anchors(int W, int n)
      : cap(n), count(W), row(static_cast<std::size_t>(W) * n), value(row.size()), next(W),
        ramp_value(W), ramp_step(W), ramping(W), value_column(W) {}
  int* rows_of(int x) { return row.data() + static_cast<std::size_t>(x) * cap; }
  float* values_of(int x) { return value.data() + static_cast<std::size_t>(x) * cap; }
};

/// try_anchor: adds the anchor (source row, value) to column x unless it
/// would fold the column: its row must be free and its landing row (row +
/// value) must follow its neighbours' in the band MIN_STEP..MAX_STEP rows per
/// source row. Anchors come strongest stave first, so a near-duplicate or a
/// crossing stave loses to the stave it runs into. False when refused.
bool try_anchor(Anchors& a, int x, int row, float v) {
  int* anchor_row = a.rows_of(x);
  float* anchor_value = a.values_of(x);
  const int n = a.count[x];
  int i = n;
  while (i > 0 && anchor_row[i - 1] >= row) i--;
  if (i < n && anchor_row[i] == row) return false;
  const double land = row + static_cast<double>(v);
  auto in_band = [&](int k) {
    const double step = (land - (anchor_row[k] + static_cast<double>(anchor_value[k]))) /
                        (row - anchor_row[k]);
    return step >= MIN_STEP && step <= MAX_STEP;
  };
  if (i > 0 && !in_band(i - 1)) return false;
  if (i < n && !in_band(i)) return false;
  for (int j = n; j > i; j--) {
    anchor_row[j] = anchor_row[j - 1];
    anchor_value[j] = anchor_value[j - 1];
  }
  anchor_row[i] = row;
  anchor_value[i] = v;
  a.count[x] = n + 1;
  return true;
}

/// index_anchors: the walk's starting state (every column holds its first
/// anchor's value, or 0 without anchors), the columns without anchors, and
/// the anchors bucketed by row, so that the walk visits each anchor once
/// instead of testing every column on every row.
void index_anchors(Anchors& a, int H, int lo, int hi) {
  a.row_first.assign(static_cast<std::size_t>(H) + 1, 0);
  a.bare.clear();
  for (int x = lo; x <= hi; x++) {
    const int n = a.count[x];
    a.ramp_value[x] = n > 0 ? a.values_of(x)[0] : 0.0f;
    a.ramp_step[x] = 0.0f;
    a.ramping[x] = 0;
    if (n == 0) a.bare.push_back(x);
    for (int k = 0; k < n; k++) a.row_first[a.rows_of(x)[k] + 1]++;
  }
  for (int y = 0; y < H; y++) a.row_first[y + 1] += a.row_first[y];
  a.row_column.resize(static_cast<std::size_t>(a.row_first[H]));
  std::vector<int> fill(a.row_first.begin(), a.row_first.end() - 1);
  for (int x = lo; x <= hi; x++)
    for (int k = 0; k < a.count[x]; k++) a.row_column[fill[a.rows_of(x)[k]]++] = x;
}

/// A float's bits and back (std::bit_cast, which the browser build's
/// standard library lacks; the same instructions).
std::uint32_t bits_of(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

float float_of(std::uint32_t u) {
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

/// walk_columns: the column walk of columns x0..x1 down every row, one row at
/// a time so that the plane is written in its memory order. Above the first
/// anchor a column takes the first anchor's value; between anchors it ramps
/// with a single-precision step from the value reached at the upper anchor to
/// the lower anchor's own value, each row the row above plus the step (added
/// in double, stored in single); below the last anchor it keeps the last
/// value. A row is one pass over its columns with no branch (a value that
/// steps or holds); only the columns with an anchor on the row then change
/// their state: the value they reached is the anchor's, and the next anchor
/// sets the step. Columns without anchors get 0, left for finish_row.
void walk_columns(Anchors& a, PlaneRows zy, int H, int x0, int x1) {
  float* const value = a.ramp_value.data();
  const float* const step = a.ramp_step.data();
  const std::uint32_t* const ramping = a.ramping.data();
  for (int y = 0; y < H; y++) {
    float* out = zy[y];
    for (int x = x0; x <= x1; x++) {
      // Both values, and the mask picks one: no branch, so several columns at once.
      const float held = value[x];
      const float stepped = static_cast<float>(static_cast<double>(held) + step[x]);
      const std::uint32_t m = ramping[x];
      const float v = float_of((bits_of(stepped) & m) | (bits_of(held) & ~m));
      value[x] = v;
      out[x] = v;
    }
    for (int e = a.row_first[y]; e < a.row_first[y + 1]; e++) {
      const int x = a.row_column[e];
      if (x < x0 || x > x1) continue;
      const int k = a.next[x]++;
      const int n = a.count[x];
      a.ramping[x] = k + 1 < n ? ~0u : 0u;
      if (k + 1 < n)
        a.ramp_step[x] = (a.values_of(x)[k + 1] - value[x]) /
                         static_cast<float>(a.rows_of(x)[k + 1] - y);
    }
  }
}

/// steady: true when no column of x0..x1 (x0 > c) of a row lies more than
/// MAX_SHEAR from the column before it (towards c at `dir` = -1 from it).
/// Written as one pass without an early exit, so that it runs on several
/// columns at once.
bool steady(const float* row, int x0, int x1, int dir) {
  int off = 0;
  for (int x = x0; x <= x1; x++) {
    const float p = row[x + dir];
    off |= (row[x] < p - MAX_SHEAR) | (p + MAX_SHEAR < row[x]);
  }
  return off == 0;
}

/// limit_row: the displacement of row y may change by at most MAX_SHEAR from
/// column to column, worked outward from the middle column c. Clamping one
/// column to a band around its neighbour keeps its landing rows in the step
/// band (a clamp is a minimum and a maximum of columns that are in the band).
/// A stretch of 64 columns that needs no clamp against its neighbour is
/// skipped: the clamp would leave every column of it as it is.
void limit_row(float* row, int c, int lo, int hi) {
  constexpr int STRETCH = 64;
  for (int x0 = c + 1; x0 <= hi; x0 += STRETCH) {
    const int x1 = std::min(hi, x0 + STRETCH - 1);
    if (steady(row, x0, x1, -1)) continue;
    for (int x = x0; x <= x1; x++)
      row[x] = std::clamp(row[x], row[x - 1] - MAX_SHEAR, row[x - 1] + MAX_SHEAR);
  }
  for (int x1 = c - 1; x1 >= lo; x1 -= STRETCH) {
    const int x0 = std::max(lo, x1 - STRETCH + 1);
    if (steady(row, x0, x1, 1)) continue;
    for (int x = x1; x >= x0; x--)
      row[x] = std::clamp(row[x], row[x + 1] - MAX_SHEAR, row[x + 1] + MAX_SHEAR);
  }
}

/// finish_row: a row of the walked range gets the values of its columns
/// without anchors (from value_column), the column-to-column limit
/// (limit_row) and the sideways extension past lo and hi.
void finish_row(const Anchors& a, float* row, int W, int c, int lo, int hi) {
  for (int x : a.bare) row[x] = row[a.value_column[x]];
  limit_row(row, c, lo, hi);
  for (int x = 0; x < lo; x++) row[x] = row[lo];
  for (int x = hi + 1; x < W; x++) row[x] = row[hi];
}

/// extend_outer: a column's outermost staves keep the vertical stretch of
/// the paper between them and their neighbour over their own outer half (a
/// virtual anchor `reach` rows beyond each, on the line through the last
/// two anchors), and hold only past it. Held right at the stave's centre, its
/// lines on one side would be stretched and those on the other not, which
/// moves the centre its five lines show by up to a row on a strongly curled
/// page. Columns with fewer than two anchors, or reach 0, are left alone.
void extend_outer(Anchors& a, int x, int reach, int H) {
  const int n = a.count[x];
  if (n < 2 || reach <= 0) return;
  const int* row = a.rows_of(x);
  const float* value = a.values_of(x);
  const int r0 = row[0], r1 = row[1], q0 = row[n - 2], q1 = row[n - 1];
  const double top_step = (static_cast<double>(value[1]) - value[0]) / (r1 - r0);
  const double bottom_step = (static_cast<double>(value[n - 1]) - value[n - 2]) / (q1 - q0);
  const float v0 = value[0], vn = value[n - 1];
  const int top = std::max(0, r0 - reach), bottom = std::min(H - 1, q1 + reach);
  if (bottom > q1) try_anchor(a, x, bottom, static_cast<float>(vn + bottom_step * (bottom - q1)));
  if (top < r0) try_anchor(a, x, top, static_cast<float>(v0 - top_step * (r0 - top)));
}

}  // namespace

/// build_zy: every stave is moved, column by column, to its height at the
/// middle column m = W / 2. A curve that leaves the page anchors at the first
/// or last row with the displacement it has there, so the field does not jump
/// where it leaves. Anchors are offered strongest stave (most full columns)
/// first and refused where they would fold the column (try_anchor), and a
/// column's outermost staves get a virtual anchor past their outer half
/// (extend_outer); each row is then limited column to column outward from
/// the middle (limit_row). A column of the range without any anchor takes the
/// values of the nearest column that has some (left first), so no pixel of
/// it is lost; a page
/// without any anchor (no staves) gets zy = 0 and passes through.
void build_zy(const StaveList& st, Picture& pic, int threads, int xlmin, int xrmax) {
  const int n = st.stave_count, W = pic.W, H = pic.H;
  const CurveRows smooth_centre = st.smooth_centre;
  const PlaneRows zy = pic.zy;
  const int m = W / 2;
  const int lo = xlmin < 0 ? 0 : xlmin;
  const int hi = xrmax > W - 1 ? W - 1 : xrmax;
  // Room for the two virtual anchors of extend_outer beside the staves'.
  Anchors a(n > 0 && lo <= hi ? W : 0, n + 2);  // zeroed counts and walk positions
  // The outermost staves' outer half: their lines reach two spaces from
  // the centre, and half a space more keeps the stretch over their edges.
  const int reach = static_cast<int>(std::ceil(2.5 * st.line_spacing));
  // Each column's anchors depend on that column alone: blocks of columns on
  // threads, each telling whether it kept any.
  std::vector<char> kept(static_cast<std::size_t>(block_count(threads, lo, hi + 1, 64)), 0);
  if (n > 0 && lo <= hi) {
    std::vector<int> order(n);
    for (int s = 0; s < n; s++) order[s] = s;
    std::stable_sort(order.begin(), order.end(),
                     [&](int p, int q) { return st.nfull[p] > st.nfull[q]; });
    parallel_blocks(
        threads, lo, hi + 1,
        [&](int i, int x0, int x1) {
          bool any = false;
          for (int x = x0; x < x1; x++) {
            for (int s : order) {
              const double mid = smooth_centre[s][m];
              const double v = smooth_centre[s][x];
              if (std::isnan(v) || std::isnan(mid)) continue;  // no value
              const int row = v < 0.0 ? 0 : (v >= H ? H - 1 : static_cast<int>(v));
              any |= try_anchor(a, x, row, static_cast<float>(mid - v));
            }
            extend_outer(a, x, reach, H);
          }
          kept[i] = any;
        },
        64);
  }
  if (std::find(kept.begin(), kept.end(), 1) == kept.end()) {
    parallel_for(threads, 0, H, [&](int y0, int y1) {
      for (int y = y0; y < y1; y++) std::memset(zy[y], 0, sizeof(float) * W);
    });
    return;
  }
  int last = -1;
  for (int x = lo; x <= hi; x++) {
    if (a.count[x] > 0) last = x;
    a.value_column[x] = last;
  }
  for (int x = hi; x >= lo; x--) {
    if (a.count[x] > 0) last = x;
    if (a.value_column[x] < 0) a.value_column[x] = last;
  }
  // The walk runs down each column on its own (blocks of columns on threads);
  // the limit and the copies then work along each row (blocks of rows).
  const int c = std::clamp(m, lo, hi);
  index_anchors(a, H, lo, hi);
  parallel_for(
      threads, lo, hi + 1, [&](int x0, int x1) { walk_columns(a, zy, H, x0, x1 - 1); }, 64);
  parallel_for(
      threads, 0, H,
      [&](int y0, int y1) {
        for (int y = y0; y < y1; y++) finish_row(a, zy[y], W, c, lo, hi);
      },
      16);
}

}  // namespace stavefix
