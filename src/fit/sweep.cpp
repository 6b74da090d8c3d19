// Matrix inversion for the normal equations of the least-squares fits:
// Gauss-Jordan elimination with partial pivoting on a 9 x 9 block.
#include "fit/fit.hpp"
#include "fit/sweep_block.hpp"

namespace stavefix {

/// Inverts the leading n x n block of a into b; a singular block ends the run.
int sweep(const double a[9][9], double b[9][9], int n) {
  sweep_block<0>(a, b, n);
  return 0;
}

}  // namespace stavefix
