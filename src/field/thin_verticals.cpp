// Thin verticals: a plane's horizontal top-hat, the ink narrower than a
// stroke's reach, so that stems and bar lines remain and note heads, beams
// and staff lines go. A head beside its stem would otherwise pull the
// measured lean of the stem towards the diagonal of the pair.
#include <algorithm>
#include <vector>

#include "core/parallel.hpp"
#include "field/field.hpp"

namespace stavefix {

namespace {

/// sliding: out[x] = the minimum (or maximum) of in over x - h .. x + h,
/// clamped to the row, by a queue of candidate columns held in q (W ints):
/// each column enters and leaves once.
template <class Better>
void sliding(const float* in, float* out, int W, int h, int* q, Better better) {
  int head = 0, tail = 0;
  int next = 0;  // next column to enter the queue
  for (int x = 0; x < W; x++) {
    for (; next < W && next <= x + h; next++) {
      while (tail > head && !better(in[q[tail - 1]], in[next])) tail--;
      q[tail++] = next;
    }
    while (q[head] < x - h) head++;
    out[x] = in[q[head]];
  }
}

}  // namespace

/// thin_verticals: each row becomes itself minus its opening (the minimum
/// over a window of 2 h + 1 columns, then the maximum of that over the same
/// window). Rows in blocks on threads, each with its own scratch rows.
void thin_verticals(PlaneRows z, int W, int H, int h, int threads) {
  if (W < 1 || h < 1) return;
  parallel_for(
      threads, 0, H,
      [&](int y0, int y1) {
        std::vector<float> low(static_cast<std::size_t>(W)), open(static_cast<std::size_t>(W));
        std::vector<int> q(static_cast<std::size_t>(W));
        for (int y = y0; y < y1; y++) {
          float* row = z[y];
          sliding(row, low.data(), W, h, q.data(), [](float a, float b) { return a < b; });
          sliding(low.data(), open.data(), W, h, q.data(), [](float a, float b) { return a > b; });
          for (int x = 0; x < W; x++) row[x] -= open[x];
        }
      },
      16);
}

}  // namespace stavefix
