// The centres of staves found on a resampled plane, set again on the page's
// own plane: a row of the resampled plane spans several page rows (or a
// fraction of one), and the warp wants the centre to a fraction of a row.
#include <cmath>

#include "core/parallel.hpp"
#include "staves/consensus.hpp"
#include "staves/scale.hpp"
#include "staves/staves.hpp"

namespace stavefix {

/// refine_centres: each line is looked for within its half thickness and
/// one resampled row (plus one) of where the stave puts it, and the centre
/// moves to where the lines that agree put it (line_consensus); a column where
/// they do not agree keeps its centre. Then the smooth curve is fitted
/// again. Staves on threads, each alone.
void refine_centres(Page& pg, PlaneRows plane, double thickness, double f) {
  const int H = pg.H;
  const int h = static_cast<int>(std::ceil(thickness / 2 + 1.0 / f + 1.0));
  parallel_for(pg.threads, 0, pg.stave_count, [&](int s0, int s1) {
    for (int s = s0; s < s1; ++s) {
      double* measured_centre = pg.measured_centre[s];
      for (int x = pg.xl[s]; x <= pg.xr[s]; ++x) {
        double d;
        if (line_consensus(plane, x, H, measured_centre[x], pg.spacing[s], h, 0.6, 3, &d)) measured_centre[x] += d;
      }
      smooth_stave(pg, s);
    }
  });
}

}  // namespace stavefix
