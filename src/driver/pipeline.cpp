// The per-page pipeline between reading and writing: grey plane, stave
// detection, displacement field, warp, and back to pixels.
#include "driver/pipeline.hpp"

#include "driver/convert.hpp"
#include "core/store.hpp"
#include "field/field.hpp"
#include "staves/staves.hpp"
#include "warp/warp.hpp"

namespace stavefix {

/*
 * straighten_page: the stages in their fixed order. The field works on the
 * stave range of the staves that remain after merging (stave_range), so a
 * merged-away stave's ends cannot leave columns without any stave value.
 */
void straighten_page(int W, int H, const Tilts& tilts) {
  image_to_grey(W, H);
  detect_staves(z, W, H);
  if (tilts.given) tilt_shear(tilts.left, tilts.right, W, H);
  int lo = 0, hi = -1;
  stave_range(nstv, W, &lo, &hi);
  fill_stave_gaps(nstv, ord, lo, hi, W);
  build_zy(nstv, lo, hi, W, H);
  warp(z, zo, zx, zy, W, H, WarpOptions{});
  grey_to_image(W, H);
}

}  // namespace stavefix
