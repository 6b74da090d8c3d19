// The centres of staves found on a resampled plane, set again on the page's
// own plane: a row of the resampled plane spans several page rows (or a
// fraction of one), and the warp wants the centre to a fraction of a row.
#include <algorithm>
#include <cmath>
#include <utility>

#include "core/parallel.hpp"
#include "staves/scale.hpp"
#include "staves/staves.hpp"

namespace stavefix {

namespace {

constexpr float FAINT = 32.0f;  // darkness below this reads as paper

/// The darkness-weighted mean row of column x over rows c-h..c+h, minus at;
/// NaN when the window holds no ink.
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

}  // namespace

/// refine_centres: in every measured column of a stave, each of its five
/// lines (the centre plus -2..2 spacings) is looked for within the line's
/// half thickness and one resampled row (plus one) of where the stave puts
/// it; when at least three lines agree within a row with their median, the
/// centre moves by their mean offset. A beam or a head on one line leaves
/// the others to decide; a column where they do not agree keeps its centre.
/// Then the smooth curve is fitted again. Staves on threads, each alone.
void refine_centres(Page& pg, PlaneRows plane, double thickness, double f) {
  const int H = pg.H;
  const int h = static_cast<int>(std::ceil(thickness / 2 + 1.0 / f + 1.0));
  parallel_for(pg.threads, 0, pg.nstv, [&](int s0, int s1) {
    for (int s = s0; s < s1; ++s) {
      double* yc = pg.yc[s];
      const double sp = pg.spacing[s];
      for (int x = pg.xl[s]; x <= pg.xr[s]; ++x) {
        if (std::isnan(yc[x])) continue;
        double dev[5];
        int n = 0;
        for (int k = 0; k < 5; ++k) {
          const double d = centroid_offset(plane, x, H, yc[x] + (k - 2) * sp, h);
          if (!std::isnan(d)) dev[n++] = d;
        }
        if (n < 3) continue;
        for (int i = 1; i < n; ++i)  // insertion sort of at most five
          for (int j = i; j > 0 && dev[j] < dev[j - 1]; --j) std::swap(dev[j], dev[j - 1]);
        const double med = (n % 2 == 1) ? dev[n / 2] : (dev[n / 2 - 1] + dev[n / 2]) / 2;
        double sum = 0.0;
        int agree = 0;
        for (int k = 0; k < n; ++k) {
          if (std::fabs(dev[k] - med) > 1.0) continue;
          sum += dev[k];
          ++agree;
        }
        if (agree >= 3) yc[x] += sum / agree;
      }
      smooth_stave(pg, s);
    }
  });
}

}  // namespace stavefix
