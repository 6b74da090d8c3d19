// Displacement field: the tilt shear into zx, completion of the stave curves
// across the stave range, and the vertical displacement plane zy.
#pragma once

#include "core/page.hpp"

namespace stavefix {

// The field reads the stave list (rows of the page's width W) and writes the
// picture's displacement planes.

// Horizontal ramp into pic.zx that moves the page corners inward; tilts are fractions.
void tilt_shear(Picture& pic, double tiltL, double tiltR);

// The columns covered by the staves that remain on the page: the first and
// last column where any st.yf row holds a value. lo > hi when there is none.
void stave_range(const StaveList& st, int W, int* lo, int* hi);

// Completes st.yf over the columns xlmin..xrmax from the middle column outward.
void fill_stave_gaps(StaveList& st, int W, int xlmin, int xrmax);

// Fills pic.zy from the completed st.yf on `threads` threads; a page without
// staves gets zy = 0.
void build_zy(const StaveList& st, Picture& pic, int threads, int xlmin, int xrmax);

}  // namespace stavefix
