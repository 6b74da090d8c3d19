// Displacement field: the tilt shear into zx, the upright shear that stands
// the verticals up (added to zx), completion of the stave curves across the
// stave range, and the vertical displacement plane zy.
//
// A lean is the tangent dx/dy of a vertical (stem, bar line) on the page as
// read: negative when its top leans right.
#pragma once

#include <algorithm>
#include <limits>
#include <vector>

#include "core/fatal.hpp"
#include "core/page.hpp"

namespace stavefix {

// The field reads the stave list (rows of the page's width W) and writes the
// picture's displacement planes.

// Horizontal ramp into pic.zx that moves the page corners inward; tilts are fractions.
void tilt_shear(Picture& pic, double tiltL, double tiltR);

// The lean measured in one window of a stave: which stave, where (x, y), the
// lean, and how sure (0: the profile is as sharp at every lean .. 1).
struct LeanSample {
  int stave = -1;
  double x = 0.0, y = 0.0;
  double lean = 0.0;
  double weight = 0.0;
  double error = 0.0;  // the lean's standard error where it is known (a line's fit), else 0
};

// The lean over the page as a smooth function: a + b X + c Y + d X Y, X and Y
// the column and row measured from the page's middle, in page widths and
// heights, the row held within the rows ylo..yhi the lean was measured on.
// found is false when too few windows showed verticals, or when the lean
// they showed cannot be told from none (level true then).
struct LeanModel {
  bool found = false;
  bool level = false;
  double cx = 0.0, cy = 0.0, w = 1.0, h = 1.0;  // the page's middle and size
  double ylo = -std::numeric_limits<double>::infinity(), yhi = std::numeric_limits<double>::infinity();
  double a = 0.0, b = 0.0, c = 0.0, d = 0.0;
  double at(double x, double y) const {
    const double X = (x - cx) / w, Y = (std::clamp(y, ylo, yhi) - cy) / h;
    return a + b * X + c * Y + d * X * Y;
  }
};

// Replaces plane z (darkness, W x H) by its ink narrower than 2 h + 1
// columns (each row minus its opening) and taller than 2 v + 1 rows (each
// column's opening after that): stems and bar lines stay, heads, beams and
// staff lines go. On `threads` threads.
void thin_verticals(PlaneRows z, int W, int H, int h, int v, int threads);

// Measures the lean of the verticals in windows along every stave of pg on
// plane z (darkness, W x H): the stave's band, summed down columns sheared by
// a trial lean, has its sharpest column profile at the verticals' lean.
std::vector<LeanSample> stave_lean(const Page& pg, PlaneRows z);

// The lean of the line through the staves' left ends and of the one through
// their right ends, each a sample at the middle of its ends weighed by how
// many ends lie on it; none for a side whose ends do not line up or whose
// line disagrees with the verticals measured near it (windows).
std::vector<LeanSample> stave_ends_lean(const Page& pg, const std::vector<LeanSample>& windows);

// Fits the smooth lean to the samples, the samples that disagree with the
// fit weighed down, for a W x H page; keeps only the terms that stand out
// from the samples' spread.
LeanModel fit_lean(const std::vector<LeanSample>& samples, int W, int H);

// The largest lean of the model over the columns lo..hi and rows of the page
// (the measured rows: it is held beyond them).
double worst_lean(const LeanModel& m, int lo, int hi, int H);

// Adds to pg.zx the horizontal displacement that stands the verticals of
// model m up, the middle row H / 2 staying where it is. zx becomes the
// page's own plane if it was not.
void upright_shear(Page& pg, const LeanModel& m);

// Half the window thin_verticals takes across and down (h, v) on pg's page:
// a quarter of its line spacing.
int thin_reach(const StaveList& pg);

// --upright: the lean measured on plane z (the detector's darkness, thinned
// in place by thin_verticals) along the staves and the shear that stands the verticals up added to pg.zx, when
// the lean over the columns lo..hi is large enough to tell. Returns the
// model taken out (found false when none was).
LeanModel stand_upright(Page& pg, PlaneRows z, int lo, int hi);

// The columns covered by the staves that remain on the page: the first and
// last column where any st.smooth_centre row holds a value. lo > hi when there is none.
void stave_range(const StaveList& st, int W, int* lo, int* hi);

// Completes st.smooth_centre over the columns xlmin..xrmax from the middle column outward.
// Returns status 0, or 1 and "Something Wrong ...(@x)" (printed too) when a
// column holds no stave.
RunEnd fill_stave_gaps(StaveList& st, int W, int xlmin, int xrmax);

// Fills pic.zy from the completed st.smooth_centre on `threads` threads; a page without
// staves gets zy = 0.
void build_zy(const StaveList& st, Picture& pic, int threads, int xlmin, int xrmax);

}  // namespace stavefix
