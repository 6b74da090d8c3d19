// Thin verticals: a plane's horizontal top-hat, the ink narrower than a
// stroke's reach, then opened down the columns, the ink taller than a
// stroke's reach: stems and bar lines remain; note heads, beams and staff
// lines go, and so do the thin caps at a head's top and bottom. A head beside
// its stem would otherwise pull the measured lean of the stem towards the
// diagonal of the pair (heads lie left of and below their stems).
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
/// window); then each column its own opening over 2 v + 1 rows. Rows, then
/// columns, in blocks on threads, each block with its own scratch.
void thin_verticals(PlaneRows z, int W, int H, int h, int v, int threads) {
  if (W < 1 || H < 1 || h < 1) return;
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
  if (v < 1) return;
  parallel_for(
      threads, 0, W,
      [&](int x0, int x1) {
        std::vector<float> col(static_cast<std::size_t>(H)), low(col.size()), open(col.size());
        std::vector<int> q(col.size());
        for (int x = x0; x < x1; x++) {
          for (int y = 0; y < H; y++) col[y] = z[y][x];
          sliding(col.data(), low.data(), H, v, q.data(), [](float a, float b) { return a < b; });
          sliding(low.data(), open.data(), H, v, q.data(), [](float a, float b) { return a > b; });
          for (int y = 0; y < H; y++) z[y][x] = open[y];
        }
      },
      16);
}

}  // namespace stavefix
