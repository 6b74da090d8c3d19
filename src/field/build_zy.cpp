// The vertical displacement plane zy: anchors on the stave curves, ramps
// between them down each column, and the sideways extension past the range.
#include <cmath>
#include <cstring>
#include <limits>

#include "core/store.hpp"
#include "field/field.hpp"

namespace stavefix {

namespace {

// Anchors of each column of the range, kept sorted by row. Static like the
// rest of the working store: at most one anchor per stave and column.
int anchor_count[LINEPIX];
int anchor_row[LINEPIX][MAXSTV];
float anchor_value[LINEPIX][MAXSTV];

// Per-column state of the top-down walk.
int next_anchor[LINEPIX];
float ramp_value[LINEPIX];
float ramp_step[LINEPIX];
int value_column[LINEPIX];  // column whose values a column without anchors takes

/* add_anchor: a later stave on the same cell replaces the earlier value. */
void add_anchor(int x, int row, float v) {
  int n = anchor_count[x];
  int i = n;
  while (i > 0 && anchor_row[x][i - 1] >= row) i--;
  if (i < n && anchor_row[x][i] == row) {
    anchor_value[x][i] = v;
    return;
  }
  for (int j = n; j > i; j--) {
    anchor_row[x][j] = anchor_row[x][j - 1];
    anchor_value[x][j] = anchor_value[x][j - 1];
  }
  anchor_row[x][i] = row;
  anchor_value[x][i] = v;
  anchor_count[x] = n + 1;
}

/*
 * walk_row: one row of the column walk, for every column of the range at
 * once so that the plane is written in its memory order. Above the first
 * anchor a column takes the first anchor's value; between anchors it ramps
 * with a single-precision step from the value reached at the upper anchor to
 * the lower anchor's own value, each row the row above plus the step (added
 * in double, stored in single); below the last anchor it keeps the last value.
 */
void walk_row(int y, int lo, int hi) {
  float* out = zy[y];
  for (int x = lo; x <= hi; x++) {
    const int n = anchor_count[x];
    if (n == 0) continue;
    const int k = next_anchor[x];
    float v;
    if (k < n && y == anchor_row[x][k]) {
      v = k == 0 ? anchor_value[x][0]
                 : static_cast<float>(static_cast<double>(ramp_value[x]) + ramp_step[x]);
      next_anchor[x] = k + 1;
      if (k + 1 < n)
        ramp_step[x] = (anchor_value[x][k + 1] - v) / static_cast<float>(anchor_row[x][k + 1] - y);
    } else if (k == 0) {
      v = anchor_value[x][0];
    } else if (k < n) {
      v = static_cast<float>(static_cast<double>(ramp_value[x]) + ramp_step[x]);
    } else {
      v = ramp_value[x];
    }
    ramp_value[x] = v;
    out[x] = v;
  }
  for (int x = lo; x <= hi; x++)
    if (anchor_count[x] == 0) out[x] = out[value_column[x]];
}

}  // namespace

/*
 * build_zy: every stave is moved, column by column, to its height at the
 * middle column m = W / 2. Anchor rows outside the page write nothing. A
 * column of the range without any anchor takes the values of the nearest
 * column that has some (left first), so no pixel of it is lost; a page
 * without any anchor (no staves) gets zy = 0 and passes through.
 */
void build_zy(int n, int xlmin, int xrmax, int W, int H) {
  const int m = W / 2;
  const int lo = xlmin < 0 ? 0 : xlmin;
  const int hi = xrmax > W - 1 ? W - 1 : xrmax;
  bool any = false;
  if (n > 0 && lo <= hi) {
    for (int x = lo; x <= hi; x++) {
      anchor_count[x] = 0;
      next_anchor[x] = 0;
    }
    for (int s = 0; s < n; s++) {
      const double mid = yf[s][m];
      for (int x = lo; x <= hi; x++) {
        const double v = yf[s][x];
        if (!(v > -1.0 && v < H)) continue;  // off the page, or no value
        add_anchor(x, static_cast<int>(v), static_cast<float>(mid - v));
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
    if (anchor_count[x] > 0) last = x;
    value_column[x] = last;
  }
  for (int x = hi; x >= lo; x--) {
    if (anchor_count[x] > 0) last = x;
    if (value_column[x] < 0) value_column[x] = last;
  }
  for (int y = 0; y < H; y++) {
    walk_row(y, lo, hi);
    float* row = zy[y];
    for (int x = 0; x < lo; x++) row[x] = row[lo];
    for (int x = hi + 1; x < W; x++) row[x] = row[hi];
  }
}

}  // namespace stavefix
