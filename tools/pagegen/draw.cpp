// Rendering through the bend: each column is cut into sub-columns, the ink
// intervals of the unbent page are mapped forward and their exact overlap with
// every pixel row is added, so line centres come out to a fraction of a pixel.
#include <algorithm>
#include <cmath>

#include "pagegen/internal.hpp"

namespace stavefix::pagegen {

void add_span(float* col, int height, double a, double b, double weight) {
  if (b <= a) return;
  int r0 = static_cast<int>(std::floor(a + 0.5));
  int r1 = static_cast<int>(std::floor(b + 0.5));
  if (r1 < 0 || r0 >= height) return;
  for (int r = std::max(r0, 0); r <= std::min(r1, height - 1); ++r) {
    double lo = std::max(a, r - 0.5), hi = std::min(b, r + 0.5);
    if (hi > lo) col[r] += static_cast<float>(weight * (hi - lo));
  }
}

void render_bent(const PageParams& p, const std::vector<Shape>& shapes, std::vector<float>& cover) {
  const int W = p.width, H = p.height;
  // A leaning page keeps every sub-column apart, for the lean to move them
  // along the rows before they are summed into pixels.
  const bool lean = leaning(p);
  const std::size_t across = lean ? static_cast<std::size_t>(W) * SUBCOLUMNS : W;
  cover.assign(across * H, 0.0f);
  // Shapes listed under every pixel column that they touch.
  std::vector<std::vector<int>> bucket(W);
  for (size_t i = 0; i < shapes.size(); ++i) {
    int c0 = std::max(0, static_cast<int>(std::floor(shapes[i].x0 + 0.5)));
    int c1 = std::min(W - 1, static_cast<int>(std::floor(shapes[i].x1 + 0.5)));
    for (int c = c0; c <= c1; ++c) bucket[c].push_back(static_cast<int>(i));
  }
  std::vector<double> chords;
  std::vector<std::pair<double, double>> spans;
  std::vector<float> col(H);
  for (int x = 0; x < W; ++x) {
    std::fill(col.begin(), col.end(), 0.0f);
    for (int k = 0; k < SUBCOLUMNS; ++k) {
      double xs = x - 0.5 + (k + 0.5) / SUBCOLUMNS;
      chords.clear();
      for (int i : bucket[x]) shape_chords(shapes[i], xs, chords);
      spans.clear();
      for (size_t j = 0; j + 1 < chords.size(); j += 2) spans.emplace_back(chords[j], chords[j + 1]);
      std::sort(spans.begin(), spans.end());
      if (lean) std::fill(col.begin(), col.end(), 0.0f);
      // Union of the intervals, so overlapping ink is not counted twice.
      size_t j = 0;
      while (j < spans.size()) {
        double a = spans[j].first, b = spans[j].second;
        ++j;
        while (j < spans.size() && spans[j].first <= b) b = std::max(b, spans[j++].second);
        // The bend is smooth and gentle, so it keeps the order of rows: the
        // interval's ends map to the ends of its image.
        add_span(col.data(), H, a + bend_dy(p, xs, a), b + bend_dy(p, xs, b), lean ? 1.0 : 1.0 / SUBCOLUMNS);
      }
      if (lean)
        for (int y = 0; y < H; ++y) cover[static_cast<size_t>(y) * across + static_cast<size_t>(x) * SUBCOLUMNS + k] = std::min(col[y], 1.0f);
    }
    if (!lean)
      for (int y = 0; y < H; ++y) cover[static_cast<size_t>(y) * W + x] = std::min(col[y], 1.0f);
  }
  if (lean) lean_rows(p, cover);
}

}  // namespace stavefix::pagegen
