// The staff scale of a page and the plane detection works on at a standard
// scale: detection's row constants (paper five rows from a line, at most 50
// rows between lines) hold for staves of about 300 dpi; other pages are
// resampled for detection only, and the staves mapped back.
#pragma once

#include "core/page.hpp"

namespace stavefix {

struct StaffScale {
  double thickness = 0.0;  // commonest height of a dark run, rows (0: none)
  double spacing = 0.0;    // commonest distance between neighbouring dark runs, rows (0: none)
  int staves = 0;          // places down the page where a quarter of the columns show five lines
  double doubled = 0.0;    // rows from each line to its copy on a page doubled by camera shake (0: none)
};

// Measures the scale from the vertical runs of dark (above 128) cells in
// columns across the middle three quarters of the page.
StaffScale measure_scale(PlaneRows plane, int W, int H);

// The plane with the lower copy of every doubled line taken out: each cell
// the lighter of itself and the cell d rows below it (a line's upper copy has
// its lower copy there, the lower copy has paper), cells past the last row
// as they are. out must hold H rows of W. Returns the darkness kept over the
// rows that have a row d below them: the larger, the more strokes found their
// copy d rows below.
double undouble_plane(PlaneRows plane, int W, int H, int d, PlaneRows out, int threads);

// The factor the plane is resampled by for detection: 1 when the detector's
// constants fit the scale as it is (and for a page without a scale), else
// the factor that brings the spacing to a standard size with lines thin
// enough for the line test.
double detect_factor(const StaffScale& sc);

// Size of the plane resampled by f (at least one cell each way).
int scaled_size(int n, double f);

// Resamples plane (W x H) by f into out (scaled_size(W) x scaled_size(H)):
// a tent two cells wide when shrinking (every line keeps its ink and moves
// the cells smoothly as it moves), linear between cell centres when
// enlarging; times gain (capped at 255), so that lines thinner than a cell
// stay as dark as the line test needs. NaN reads as paper. Cell i of out
// has its centre on page row (i + 0.5) / f - 0.5.
void resample_plane(PlaneRows plane, int W, int H, double f, double gain, PlaneRows out,
                    int threads);

// The gain that keeps a line of the given thickness dark after shrinking by f.
double thin_line_gain(double thickness, double f);

// For staves found on a plane resampled by f and mapped back: every measured
// centre of pg.measured_centre moved to where the page's own five lines (thickness rows
// thick) put it, and pg.smooth_centre fitted again.
void refine_centres(Page& pg, PlaneRows plane, double thickness, double f);

// The last check of detection, on the plane it read: every stave whose
// smooth curve strays from its own lines is fitted again to them, and one
// that would still come out less level than the page shows it is made level
// (the field then leaves it as read). Counts both on the page record.
void guard_levels(Page& pg, PlaneRows plane);

}  // namespace stavefix
