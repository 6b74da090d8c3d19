// --upright: the lean of the page's verticals measured along its staves and
// taken out by a horizontal shear, unless the page stands upright already.
#include <algorithm>
#include <cmath>
#include <vector>

#include "field/field.hpp"

namespace stavefix {

namespace {

// A page whose verticals lean less than this everywhere over its staves is
// left as it is: under a tenth of a degree the measure cannot tell a lean
// from none, and a level page keeps its bytes.
constexpr double LEAN_MIN = 0.00175;  // tan 0.1 degrees

}  // namespace

/// thin_reach: half the window of thin_verticals for pg: a quarter of the
/// line spacing (the median of the staves' when the page's own is unknown).
int thin_reach(const StaveList& pg) {
  double sp = pg.line_spacing;
  if (!(sp > 0.0)) sp = median_spacing(pg);
  return std::max(1, static_cast<int>(std::lround(0.25 * sp)));
}

/// stand_upright: thin_verticals on z, across and down half the page's line
/// spacing (wider than a stem, narrower than a head; taller than a head's
/// cap, shorter than a stem; a longer column window would favour verticals
/// that stand on the pixel grid), stave_lean with stave_ends_lean, fit_lean,
/// and the shear when the fit finds a lean that stands out from its samples'
/// spread and worst_lean over the columns lo..hi reaches LEAN_MIN.
LeanModel stand_upright(Page& pg, PlaneRows z, int lo, int hi) {
  thin_verticals(z, pg.W, pg.H, thin_reach(pg), thin_reach(pg), pg.threads);
  std::vector<LeanSample> samples = stave_lean(pg, z);
  const std::vector<LeanSample> ends = stave_ends_lean(pg, samples);
  samples.insert(samples.end(), ends.begin(), ends.end());
  LeanModel m = fit_lean(samples, pg.W, pg.H);
  if (m.found && lo <= hi && worst_lean(m, lo, hi, pg.H) >= LEAN_MIN) upright_shear(pg, m);
  else m.found = false;
  return m;
}

}  // namespace stavefix
