// Stave detection: seeding in the middle columns, tracking across the page,
// the blank-box test, and finishing of the stave list.
#pragma once

#include "core/page.hpp"

namespace stavefix {

struct stave_seed {
  int x0;          // column in which the group was completed
  double L[5];     // line rows, lowest line first
  double centre;   // mean of the five lines
  double spacing;  // (L[0] - L[4]) / 4
  double r[5];     // shape ratios, r[2] = 0
};

// Whole detection for one page on plane (pg.W x pg.H): fills the page's stave
// list and prints "detect ...".
void detect_staves(Page& pg, PlaneRows plane);

// Follows one seed across the page into pg.yc[s]; sets pg.nfull[s] and the
// carried correction pg.corr.
void track_stave(Page& pg, const stave_seed& seed, int s, PlaneRows plane);

// ckwt ("check white"): the blank-box test. 0 ink (above 64) in the box, 1
// blank box, 2 page edge reached first.
//   plane        grey plane read
//   row          middle row of the box
//   column       first column visited
//   half_height  the box spans row - |half_height| .. row + |half_height|
//   span         columns visited after the first; its sign gives the direction
//   height       page height (rows outside are skipped)
//   width        page width (leaving it ends the test with 2)
int ckwt(PlaneRows plane, int row, int column, int half_height, int span, int height, int width);

// Accepts or rejects candidate row s = pg.nstv; ends the page at MAXSTV staves.
void finish_stave(Page& pg, int s);

// Removes merged staves, prints the "detect" report, fills pg.ord.
void finish_staves(Page& pg);

}  // namespace stavefix
