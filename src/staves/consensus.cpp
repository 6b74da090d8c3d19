// The centre of a stave in one column from its own five lines.
#include "staves/consensus.hpp"

#include <algorithm>
#include <cmath>

namespace stavefix {

namespace {

constexpr float FAINT = 32.0f;  // darkness below this reads as paper

/// The darkness-weighted mean row of column x over rows c-h..c+h (c the row
/// nearest `at`), minus at; NaN when the window holds no ink.
double centroid_offset(PlaneRows plane, int x, int H, double at, int h) {
  const int c = static_cast<int>(std::lround(at));
  double sum = 0.0, moment = 0.0;
  for (int y = std::max(0, c - h); y <= std::min(H - 1, c + h); ++y) {
    const float v = plane[y][x];
    if (!(v > FAINT)) continue;
    sum += v;
    moment += static_cast<double>(v) * y;
  }
  return sum > 0.0 ? moment / sum - at : std::nan("");
}

/// The least-squares line dev = a + b (k - 2) through the lines kept; false
/// for fewer than three (or all on one k, which cannot happen).
bool fit_lines(const double* dev, const bool* keep, double* a, double* b) {
  double n = 0, sk = 0, sd = 0, skk = 0, skd = 0;
  for (int k = 0; k < 5; ++k) {
    if (!keep[k]) continue;
    const double u = k - 2;
    n += 1;
    sk += u;
    sd += dev[k];
    skk += u * u;
    skd += u * dev[k];
  }
  const double det = n * skk - sk * sk;
  if (n < 3 || det <= 0) return false;
  *b = (n * skd - sk * sd) / det;
  *a = (sd - *b * sk) / n;
  return true;
}

}  // namespace

/// line_consensus: the largest set of lines (five, else four, else three;
/// never fewer than min_lines)
/// that lie within tol of a straight line in the line number gives the
/// offset: the line's value at the middle line; its slope takes up a spacing
/// that differs a little from the stave's (a curled or tilted page changes
/// it along the stave), at most a tenth of it a gap. Among sets of one size
/// the closest fit wins. So a head, a beam or a ledger line in one or two
/// windows leaves the other lines to decide.
bool line_consensus(PlaneRows plane, int x, int H, double centre, double spacing, int h, double tol,
                    int min_lines, double* offset) {
  if (std::isnan(centre)) return false;
  double dev[5];
  bool have[5];
  int n = 0;
  for (int k = 0; k < 5; ++k) {
    dev[k] = centroid_offset(plane, x, H, centre + (k - 2) * spacing, h);
    have[k] = !std::isnan(dev[k]);
    n += have[k];
  }
  const double max_slope = 0.1 * spacing;
  for (int size = std::min(n, 5); size >= std::max(3, min_lines); --size) {
    double best = tol, best_a = 0.0;
    bool found = false;
    for (int mask = 0; mask < 32; ++mask) {
      bool keep[5];
      int count = 0;
      for (int k = 0; k < 5; ++k) {
        keep[k] = have[k] && ((mask >> k) & 1);
        count += keep[k];
      }
      if (count != size || __builtin_popcount(mask) != size) continue;
      double a = 0.0, b = 0.0;
      if (!fit_lines(dev, keep, &a, &b) || std::fabs(b) > max_slope) continue;
      double far = 0.0;
      for (int k = 0; k < 5; ++k)
        if (keep[k]) far = std::max(far, std::fabs(dev[k] - a - b * (k - 2)));
      if (far <= best) {
        best = far;
        best_a = a;
        found = true;
      }
    }
    if (found) {
      *offset = best_a;
      return true;
    }
  }
  return false;
}

}  // namespace stavefix
