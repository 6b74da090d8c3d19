// The vertical displacement plane zy: anchors on the stave curves, ramps
// between them down each column, and the sideways extension past the range.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "field/field.hpp"

namespace stavefix {

namespace {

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
  std::vector<int> value_column;  // column whose values a column without anchors takes

  Anchors(int W, int n)
      : cap(n), count(W), row(static_cast<std::size_t>(W) * n), value(row.size()), next(W),
        ramp_value(W), ramp_step(W), value_column(W) {}
  int* rows_of(int x) { return row.data() + static_cast<std::size_t>(x) * cap; }
  float* values_of(int x) { return value.data() + static_cast<std::size_t>(x) * cap; }
};

/// add_anchor: a later stave on the same cell replaces the earlier value.
void add_anchor(Anchors& a, int x, int row, float v) {
  int* anchor_row = a.rows_of(x);
  float* anchor_value = a.values_of(x);
  int n = a.count[x];
  int i = n;
  while (i > 0 && anchor_row[i - 1] >= row) i--;
  if (i < n && anchor_row[i] == row) {
    anchor_value[i] = v;
    return;
  }
  for (int j = n; j > i; j--) {
    anchor_row[j] = anchor_row[j - 1];
    anchor_value[j] = anchor_value[j - 1];
  }
  anchor_row[i] = row;
  anchor_value[i] = v;
  a.count[x] = n + 1;
}

/// walk_row: one row of the column walk, for every column of the range at
/// once so that the plane is written in its memory order. Above the first
/// anchor a column takes the first anchor's value; between anchors it ramps
/// with a single-precision step from the value reached at the upper anchor to
/// the lower anchor's own value, each row the row above plus the step (added
/// in double, stored in single); below the last anchor it keeps the last value.
void walk_row(Anchors& a, float* out, int y, int lo, int hi) {
  for (int x = lo; x <= hi; x++) {
    const int n = a.count[x];
    if (n == 0) continue;
    const int* anchor_row = a.rows_of(x);
    const float* anchor_value = a.values_of(x);
    float* ramp_value = &a.ramp_value[x];
    float* ramp_step = &a.ramp_step[x];
    const int k = a.next[x];
    float v;
    if (k < n && y == anchor_row[k]) {
      v = k == 0 ? anchor_value[0]
                 : static_cast<float>(static_cast<double>(*ramp_value) + *ramp_step);
      a.next[x] = k + 1;
      if (k + 1 < n)
        *ramp_step = (anchor_value[k + 1] - v) / static_cast<float>(anchor_row[k + 1] - y);
    } else if (k == 0) {
      v = anchor_value[0];
    } else if (k < n) {
      v = static_cast<float>(static_cast<double>(*ramp_value) + *ramp_step);
    } else {
      v = *ramp_value;
    }
    *ramp_value = v;
    out[x] = v;
  }
  for (int x = lo; x <= hi; x++)
    if (a.count[x] == 0) out[x] = out[a.value_column[x]];
}

}  // namespace

/// build_zy: every stave is moved, column by column, to its height at the
/// middle column m = W / 2. Anchor rows outside the page write nothing. A
/// column of the range without any anchor takes the values of the nearest
/// column that has some (left first), so no pixel of it is lost; a page
/// without any anchor (no staves) gets zy = 0 and passes through.
void build_zy(Page& pg, int xlmin, int xrmax) {
  const int n = pg.nstv, W = pg.W, H = pg.H;
  const CurveRows yf = pg.yf;
  const PlaneRows zy = pg.zy;
  const int m = W / 2;
  const int lo = xlmin < 0 ? 0 : xlmin;
  const int hi = xrmax > W - 1 ? W - 1 : xrmax;
  bool any = false;
  Anchors a(n > 0 && lo <= hi ? W : 0, n);  // zeroed counts and walk positions
  if (n > 0 && lo <= hi) {
    for (int s = 0; s < n; s++) {
      const double mid = yf[s][m];
      for (int x = lo; x <= hi; x++) {
        const double v = yf[s][x];
        if (!(v > -1.0 && v < H)) continue;  // off the page, or no value
        add_anchor(a, x, static_cast<int>(v), static_cast<float>(mid - v));
        any = true;
      }
    }
  }
  if (!any) {
    for (int y = 0; y < H; y++) std::memset(zy[y], 0, sizeof(float) * W);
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
  for (int y = 0; y < H; y++) {
    walk_row(a, zy[y], y, lo, hi);
    float* row = zy[y];
    for (int x = 0; x < lo; x++) row[x] = row[lo];
    for (int x = hi + 1; x < W; x++) row[x] = row[hi];
  }
}

}  // namespace stavefix
