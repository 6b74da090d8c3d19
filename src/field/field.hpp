// Displacement field: the tilt shear into zx, completion of the stave curves
// across the stave range, and the vertical displacement plane zy.
#pragma once

#include "core/page.hpp"

namespace stavefix {

// Horizontal ramp into pg.zx that moves the page corners inward; tilts are fractions.
void tilt_shear(Page& pg, double tiltL, double tiltR);

// The columns covered by the staves that remain on the page: the first and
// last column where any pg.yf row holds a value. lo > hi when there is none.
void stave_range(const Page& pg, int* lo, int* hi);

// Completes pg.yf over the columns xlmin..xrmax from the middle column outward.
void fill_stave_gaps(Page& pg, int xlmin, int xrmax);

// Fills pg.zy from the completed pg.yf; a page without staves gets zy = 0.
void build_zy(Page& pg, int xlmin, int xrmax);

}  // namespace stavefix
