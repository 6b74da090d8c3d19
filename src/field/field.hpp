// Displacement field: the tilt shear into zx, completion of the stave curves
// across the stave range, and the vertical displacement plane zy.
#pragma once

namespace stavefix {

// Horizontal ramp that moves the page corners inward; tilts are fractions.
void tilt_shear(double tiltL, double tiltR, int W, int H);

// Completes yf over the columns xlmin..xrmax from the middle column outward.
void fill_stave_gaps(int n, const int* ord, int xlmin, int xrmax, int W);

// Fills zy from the completed yf; a page without staves gets zy = 0.
void build_zy(int n, int xlmin, int xrmax, int W, int H);

}  // namespace stavefix

namespace stavefix {

// The columns covered by the staves that remain on the page: the first and
// last column where any yf row holds a value. lo > hi when there is none.
void stave_range(int n, int W, int* lo, int* hi);

}  // namespace stavefix
