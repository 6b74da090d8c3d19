// The per-page pipeline between reading and writing: grey plane, stave
// detection, displacement field, warp, and back to pixels.
#pragma once

namespace stavefix {

struct Tilts {
  bool given = false;  // both tilt arguments were on the command line
  double left = 0.0;   // tiltL as a fraction (argument / 100)
  double right = 0.0;  // tiltR as a fraction
};

// Straightens the W x H page held in image, in place. Fatal conditions of the
// stages end the run through end_run.
void straighten_page(int W, int H, const Tilts& tilts);

}  // namespace stavefix
