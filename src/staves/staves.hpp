// Stave detection: seeding in the middle columns, tracking across the page,
// the blank-box test, and finishing of the stave list.
#pragma once

#include "core/fatal.hpp"
#include "core/page.hpp"
#include "staves/detection.hpp"

namespace stavefix {

struct stave_seed {
  int x0;          // column in which the group was completed
  double L[5];     // line rows, lowest line first
  double centre;   // mean of the five lines
  double spacing;  // (L[0] - L[4]) / 4
  double r[5];     // shape ratios, r[2] = 0
};

// The detector's plane: pg.z as darkness above the local paper level, 0..255,
// written to out (a plane unused until the warp, such as pg.zo), on
// `threads` threads.
void flatten_paper(const Picture& pg, PlaneRows out, int threads);

// Whole detection for one page on plane (pg.W x pg.H): fills the page's stave
// list and prints "detect ..."; det is detection's scratch. Returns status 0,
// or the status the page ends with and its message (printed too): a fit
// without an inverse, more staves than MAXSTV allows.
RunEnd detect_staves(Page& pg, Detection& det, PlaneRows plane);

// The accepted staves a candidate ran into while it was tracked, one a pass
// (right, left); -1 for none. They leave the list only when the candidate is
// accepted.
struct Merges {
  int with[2] = {-1, -1};
};

// The seed of a completed group found in column x (line rows, lowest first).
stave_seed seed_of(const double* L, int x);

// Follows one seed across the page into pg.measured_centre[s]; sets pg.nfull[s] (the
// candidate's own full columns) and the carried correction det.corr.
Merges track_stave(Page& pg, Detection& det, const stave_seed& seed, int s, PlaneRows plane);

// One candidate's tracking apart from the page record, so that a candidate
// can be tracked on another thread before its turn: what it reads of the
// stave list and of the run is named here, and what it leaves is kept here.
struct Track {
  double* row = nullptr;  // the candidate's curve, W columns; row[x0] holds the seed's centre
  CurveRows staves;       // accepted staves it may merge with: rows 0..nstaves-1
  int nstaves = 0;
  double corr = 0.0;       // the carried correction: in, and out
  bool corr_set = false;   // out: the candidate set corr itself
  bool corr_read = false;  // out: the incoming corr was read before that
  int nfull = 0;           // out: the candidate's own full columns
};

// track_stave on a Track: reads only the plane and the accepted staves' rows
// (never their column 0), writes only t.row and t's outputs.
Merges track_curve(PlaneRows plane, int W, int H, const stave_seed& seed, Track& t);

// What a track leaves as candidate row s (its curve already in pg.measured_centre[s]):
// its full columns, and its correction (into det) when it set one.
void take_track(StaveList& pg, Detection& det, int s, const Track& t);

// blank_box: the blank-box test (is the box white?). 0 ink (above 64) in the box, 1
// blank box, 2 page edge reached first.
//   plane        grey plane read
//   row          middle row of the box
//   column       first column visited
//   half_height  the box spans row - |half_height| .. row + |half_height|
//   span         columns visited after the first; its sign gives the direction
//   height       page height (rows outside are skipped)
//   width        page width (leaving it ends the test with 2)
int blank_box(PlaneRows plane, int row, int column, int half_height, int span, int height, int width);

// Accepts or rejects candidate row s = pg.stave_count; ends the page at MAXSTV
// staves. True when accepted.
bool finish_stave(Page& pg, int s);

// Marks the staves a just accepted candidate merged with for removal.
void apply_merges(StaveList& pg, const Merges& m);

// Keeps a rejected candidate's curve (row s of pg.measured_centre, gaps bridged) over the
// W/16 columns the seeding scan visits after its seed column x0, so that seeds
// on it there are skipped.
void remember_rejected(Page& pg, Detection& det, int s, int x0);

// Removes merged staves, prints the "detect" report, fills pg.ord.
void finish_staves(Page& pg);

// The pieces of finish_staves, in its order.
void drop_merged_staves(Page& pg);
void report_staves(const StaveList& pg);
void order_staves(Page& pg);

// The smooth curve smooth_centre of accepted stave s over xl[s]..xr[s] from its measured_centre.
void smooth_stave(Page& pg, int s);
// The same from other centres of the stave (W columns, NaN where none).
void smooth_stave_on(Page& pg, int s, const double* centres);

// True when the page holds far fewer staves than its runs suggest
// (pg.staves_seen): the "detect" report then says so.
bool few_staves(const StaveList& pg);

// Seeding and tracking of one page without finishing the list (merged
// staves still marked, nothing printed): detect_staves' work at one scale.
void seed_staves(Page& pg, Detection& det, PlaneRows plane);

}  // namespace stavefix
