// Stave detection: seeding in the middle columns, tracking across the page,
// the blank-box test, and finishing of the stave list.
#pragma once

#include "core/store.hpp"

namespace stavefix {

struct stave_seed {
  int x0;          // column in which the group was completed
  double L[5];     // line rows, lowest line first
  double centre;   // mean of the five lines
  double spacing;  // (L[0] - L[4]) / 4
  double r[5];     // shape ratios, r[2] = 0
};

// Whole detection for one page: fills the stave list and prints "detect ...".
void detect_staves(PlaneRows plane, int W, int H);

// Follows one seed across the page into yc[s]; sets nfull[s].
void track_stave(const stave_seed& seed, int s, PlaneRows plane, int W, int H);

// Blank-box test: 0 ink in the box, 1 blank box, 2 page edge reached first.
int ckwt(PlaneRows plane, int row, int column, int half_height, int span, int height, int width);

// Accepts or rejects candidate row s = nstv; ends the run at MAXSTV.
void finish_stave(int s, int W);

// Removes merged staves, prints the "detect" report, fills ord.
void finish_staves(int W);

}  // namespace stavefix
