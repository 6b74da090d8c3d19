// Stave seeding: visits the middle columns of the page from the right and
// hands every new five-line group to the tracker and the finisher, in that
// order; the groups, and the first column's tracks, are made ahead on other
// threads (seed_ahead).
#include <algorithm>
#include <cmath>

#include "staves/seed_ahead.hpp"
#include "staves/staves.hpp"
#include "staves/tracker.hpp"

namespace stavefix {

namespace {

/// True when the group's middle row L2 lies near an accepted stave's curve, or
/// a rejected candidate's, at column x: within 100 rows, but never more than
/// five of the group's gaps.
/// A group that shares a line with an accepted stave lies within four gaps of
/// its centre; a flat 100 rows would also swallow the other stave of a
/// closely set pair (piano staves at 150 dpi sit about 85 rows apart).
bool conflicts(const Page& pg, const Detection& det, const double* L, int x) {
  double reach = 5 * (L[0] - L[4]) / 4;
  if (reach > 100) reach = 100;
  for (int j = 0; j < pg.stave_count; ++j) {
    if (std::fabs(L[2] - pg.smooth_centre[j][x]) < reach) return true;
  }
  // A candidate rejected here before would be rejected again.
  const int kept = det.nrejected < REJECTED_KEPT ? det.nrejected : REJECTED_KEPT;
  for (int k = 0; k < kept; ++k) {
    const float r = det.rejected[static_cast<std::size_t>(k) * pg.W + x];
    if (std::fabs(L[2] - r) < reach) return true;
  }
  return false;
}

/// Tracks the group's seed as candidate row pg.stave_count, or takes the track made
/// ahead when it is the same one, and lets the finisher judge it.
void seed_stave(Page& pg, Detection& det, PlaneRows z, const double* L, int x, const AheadTrack* ahead) {
  const stave_seed sd = seed_of(L, x);
  const int s = pg.stave_count;
  Merges m;
  if (ahead != nullptr && track_usable(pg, *ahead, s)) {
    std::copy(ahead->t.row, ahead->t.row + pg.W, pg.measured_centre[s]);
    take_track(pg, det, s, ahead->t);
    m = ahead->merges;
  } else {
    pg.measured_centre[s][x] = sd.centre;
    m = track_stave(pg, det, sd, s, z);
  }
  pg.spacing[s] = sd.spacing;  // the finisher's fit sets its knots by it
  if (finish_stave(pg, s)) {
    apply_merges(pg, m);
  } else {
    remember_rejected(pg, det, s, x);
  }
}

}  // namespace

/// seed_of: centre, spacing and the lines' shape ratios.
stave_seed seed_of(const double* L, int x) {
  stave_seed sd;
  sd.x0 = x;
  for (int k = 0; k < 5; ++k) sd.L[k] = L[k];
  sd.centre = (L[0] + L[1] + L[2] + L[3] + L[4]) / 5;
  sd.spacing = (L[0] - L[4]) / 4;
  for (int k = 0; k < 5; ++k) {
    sd.r[k] = (k == 2) ? 0.0 : (L[k] - L[2]) / ((2 - k) * sd.spacing);
  }
  return sd;
}

/// seed_staves: seeds the five-line groups of the middle three quarters
/// column by column from the right, and tracks and judges each candidate in
/// that order. A group is seeded when it is in the first column or does not
/// lie on a stave or rejected candidate known by then. Seeding ends at
/// REJECTED_MAX rejected candidates: each was tracked across the page, so
/// this bounds the time a page of texture without staves takes. The work
/// ahead has ended when it returns (the list's finishing moves stave rows).
/// The tracker starts afresh: a page's staves depend on that page only.
void seed_staves(Page& pg, Detection& det, PlaneRows plane) {
  const int W = pg.W;
  reset_tracker(det);
  pg.stave_count = 0;
  pg.xlmin = W;
  pg.xrmin = W;
  pg.xlmax = 0;
  pg.xrmax = 0;
  det.nrejected = 0;
  const int first = 7 * W / 8, last = W / 8;  // seeding runs from first down to last + 1
  {
    SeedAhead ahead(pg, det, plane, first, last);
    for (int x = first; x > last && det.nrejected < REJECTED_MAX; --x) {
      int count = 0;
      const double* L = ahead.groups(x, &count);
      for (int k = 0; k < count && det.nrejected < REJECTED_MAX; ++k, L += 5) {
        if (x == first) {
          seed_stave(pg, det, plane, L, x, ahead.track(k));
          ahead.accepted(pg.stave_count);
        } else if (!conflicts(pg, det, L, x)) {
          seed_stave(pg, det, plane, L, x, nullptr);
        }
      }
    }
  }
}

}  // namespace stavefix
