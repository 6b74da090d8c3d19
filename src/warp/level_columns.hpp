// The level form across the columns of a row: runs of pixels done several at a
// time in vector registers, to the same bits as level_pixel one at a time.
#pragma once

#include "core/plane.hpp"
#include "warp/warp.hpp"

namespace stavefix {

// What a column kernel reads and writes of level row i when every landing row
// around it lies inside the page (level_pixel's Inside) and its shares go
// straight into the output plane.
struct LevelRow {
  const double* y[3];  // landing rows of the page rows above, at and below i:
                       // entry c + 1 for column c, the side pads at 0 and W + 1
  const float* z;      // grey values of row i
  PlaneRows zo;        // output plane
  int W;
};

/// A column kernel: does pixels j, j + 1, ... (j > 0) of the row while they
/// come in runs it can do, every cell operation of theirs applied, and returns
/// the first pixel it left (j when none); that pixel is for level_pixel.
using LevelColumns = int (*)(const LevelRow& row, int j);

/// The column kernel for the choice v; nullptr for Vectors::none. AVX2 is
/// taken only where the machine has it (else SSE2).
LevelColumns level_columns(Vectors v);

/// True when the machine runs AVX2 instructions.
bool has_avx2();

}  // namespace stavefix
