// Completion of the stave curves over the stave range: a stave missing in a
// column moves with the increments of its neighbours in the top-down order.
#include <cmath>
#include <string>

#include "core/fatal.hpp"
#include "field/field.hpp"

namespace stavefix {

/// stave_range: first and last column where any remaining stave has a value.
void stave_range(const StaveList& st, int W, int* lo, int* hi) {
  const int n = st.stave_count;
  const CurveRows smooth_centre = st.smooth_centre;
  *lo = W;
  *hi = -1;
  for (int s = 0; s < n; s++) {
    int a = 0, b = W - 1;
    while (a < W && std::isnan(smooth_centre[s][a])) a++;
    if (a == W) continue;
    while (std::isnan(smooth_centre[s][b])) b--;
    if (a < *lo) *lo = a;
    if (b > *hi) *hi = b;
  }
  if (*hi < 0) *lo = 0;
}

/// complete_column: fills the staves without a value at column x from the
/// reference column r. A gap between two staves blends their increments by
/// where the stave lay between them at r, with weights held to 0..1; a gap at either end of the order
/// follows its one neighbour. A column where no stave has a value ends the
/// stage with its message.
static void complete_column(StaveList& st, int x, int r) {
  const int n = st.stave_count;
  const int* ord = st.ord.data();
  const CurveRows smooth_centre = st.smooth_centre;
  int p = -1;
  int k = 0;
  while (k < n) {
    if (!std::isnan(smooth_centre[ord[k]][x])) {
      p = k++;
      continue;
    }
    int q = k + 1;
    while (q < n && std::isnan(smooth_centre[ord[q]][x])) q++;
    if (p < 0 && q == n) {
      end_run(1, "Something Wrong ...(@" + std::to_string(x) + ")");
    }
    if (p < 0 || q == n) {
      const int o = p < 0 ? ord[q] : ord[p];
      const double D = smooth_centre[o][x] - smooth_centre[o][r];
      for (int g = k; g < q; g++) smooth_centre[ord[g]][x] = smooth_centre[ord[g]][r] + D;
    } else {
      const int op = ord[p], oq = ord[q];
      const double Dp = smooth_centre[op][x] - smooth_centre[op][r];
      const double Dq = smooth_centre[oq][x] - smooth_centre[oq][r];
      const double span = smooth_centre[oq][r] - smooth_centre[op][r];
      for (int g = k; g < q; g++) {
        const int i = ord[g];
        double t = (smooth_centre[oq][r] - smooth_centre[i][r]) / span;
        // Weights outside 0..1 (a stave outside its neighbours, or neighbours
        // a fraction of a row apart) would grow the increments column by column.
        if (!(t >= 0.0)) t = std::isnan(t) ? 0.5 : 0.0;
        if (t > 1.0) t = 1.0;
        smooth_centre[i][x] = (smooth_centre[i][r] + t * Dp) + (1 - t) * Dq;
      }
    }
    p = q;
    k = q + 1;
  }
}

/// fill_stave_gaps: two passes outward from the middle column m = W / 2.
RunEnd fill_stave_gaps(StaveList& st, int W, int xlmin, int xrmax) {
  if (st.stave_count <= 0) return RunEnd{};
  const int m = W / 2;
  return stage_status([&] {
    for (int x = m; x <= xrmax; x++) complete_column(st, x, x - 1);
    for (int x = m; x >= xlmin; x--) complete_column(st, x, x + 1);
  });
}

}  // namespace stavefix
