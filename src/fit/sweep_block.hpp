// The elimination behind sweep, as an inline template: the Gauss-Jordan
// inverse of the leading n x n block of a 9 x 9 matrix (core/linear_solve.hpp).
// With the size known when compiled (the tracker's 2 x 2 straight-line fit,
// once a column) its loops unroll; both forms do the same operations in the
// same order, so the bits are the same.
#pragma once

#include <cstdio>

#include "core/fatal.hpp"
#include "core/linear_solve.hpp"

namespace stavefix {

/// Inverts the leading n x n block of a into b (n = Fixed when Fixed > 0,
/// else runtime_n); a singular block ends the run.
template <int Fixed>
inline void sweep_block(const double a[9][9], double b[9][9], int runtime_n) {
  if (!invert_gauss_jordan<Fixed>(a, b, runtime_n)) {
    end_run(1, "No inverse matrix ...");
  }
}

}  // namespace stavefix
