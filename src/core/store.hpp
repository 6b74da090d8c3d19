// The static working store: the four float planes, the pixel buffer and the stave list.
// Sized once for the largest page; nothing here is allocated per page.
#pragma once

#include "core/plane.hpp"

namespace stavefix {

constexpr int LINEPIX = 3750;  // largest page width and height
constexpr int MAXSTV = 24;     // rows of the stave arrays; at most MAXSTV - 1 staves
constexpr int IMAGE_ROW = 3 * LINEPIX;  // bytes between rows of the pixel buffer

using Plane = float[LINEPIX][LINEPIX];
using Curves = double[MAXSTV][LINEPIX];

// Grey planes: darkness 0 (paper) to 255 (ink), NaN where a sample has no value.
extern Plane z;   // grey input
extern Plane zo;  // warped output
extern Plane zx;  // horizontal displacement, destination minus source
extern Plane zy;  // vertical displacement, destination minus source

// Pixel buffer: LINEPIX x LINEPIX pixels of blue, green, red; row 0 at the top.
extern unsigned char image[LINEPIX * IMAGE_ROW];

// Stave list of the current page.
extern Curves yc;  // measured centre of each stave, per column
extern Curves yf;  // smoothed centre, defined on xl..xr
extern int nstv;   // number of staves
extern int ord[MAXSTV];    // stave rows ordered top to bottom at the middle column
extern int xl[MAXSTV];     // left end of each accepted stave
extern int xr[MAXSTV];     // right end of each accepted stave
extern int nfull[MAXSTV];  // columns in which all five lines were accepted
extern int xlmin, xlmax, xrmin, xrmax;  // extremes of the ends over the page

}  // namespace stavefix
