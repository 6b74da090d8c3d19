// How the page lies before detection: the direction of its staff lines (any
// angle, quarter turns included) and the end its staves begin at, and the
// page turned so that its lines run level and its staves begin on the left.
#pragma once

#include <cstdint>
#include <vector>

#include "core/page.hpp"

namespace stavefix {

// Below this the page counts as level and is left byte for byte as read, its
// staves levelled by the field's vertical moves alone, as before there was a
// turn: the lines' mean direction on a bowed or curled page is not a turn of
// the page, a skewed scan's stems often stand upright (its skew a shear), and
// a turn costs a resampling that softens every stroke; verticals are left
// leaning by less than this.
inline constexpr double LEVEL_DEG = 2.0;

// The measured direction of a page's lines.
struct LineAngle {
  // Slope of the lines in degrees, -90 < degrees <= 90: rows grow to the
  // right for a positive angle (the page turned clockwise); about +-90 for
  // lines that run down the page.
  double degrees = 0.0;
  // How much the best direction stands out: the lines' sharpness at that
  // direction over the median sharpness of all directions. Below 1.5 the
  // page shows no direction worth turning for.
  double strength = 0.0;
};

// Measures the direction of the long thin dark lines of the W x H picture in
// pixels (channels 1 or 3; brighter is paper): a thin-line response on a
// reduced picture, projected across each direction; the direction whose
// projection is sharpest, refined at finer scales.
LineAngle find_line_angle(const PixelRows& pixels, int W, int H, int threads);

// Turns the W x H picture in pixels by -degrees about its centre, so that
// lines at `degrees` come out level: each new pixel is the exact area-weighted
// mean of the old pixels under it (the old page taken as constant over each
// pixel, paper of tone `fill` beyond its edges). A turn nearer a quarter turn
// than a half swaps *W and *H. The buffer keeps its size in bytes, rows
// packed (stride = *W * channels); sums holds the old page's running sums
// meanwhile (W + 1 by H by channels). Every channel gets the same bits it
// would get turned alone. False when memory runs out or channels is neither
// 1 nor 3 (the picture unchanged).
bool turn_pixels(PixelRows& pixels, int* W, int* H, double degrees, int threads,
                 std::vector<std::uint32_t>& sums);

// The W x H picture turned by a half turn, in place: every byte moved, none
// changed.
void half_turn_pixels(PixelRows pixels, int W, int H);

// True when the page's staves begin at their right ends: the ink of clefs,
// braces and brackets about the staves' left ends is well below that about
// their right ends on most staves. Reads the staves' ends and centres and the
// detector's plane (darkness, W x H).
bool staves_begin_right(const StaveList& st, PlaneRows plane, int W, int H);

}  // namespace stavefix
