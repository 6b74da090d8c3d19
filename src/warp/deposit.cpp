// Area checks, range check and deposit of one sub-cell's shares into zo.
// Reports pause for a key; the deposit then goes on.
#include "warp/deposit.hpp"

#include <cmath>
#include <cstdio>

#include "warp/pause.hpp"

namespace stavefix {

namespace {

/// The common part of both reports: pixel, corner cells, relative corners, slots.
void print_subcell(const char* what, const SubCell& c, int i, int j) {
  std::fprintf(stderr, "%s: %d %d: (%d,%d)(%d,%d)(%d,%d)(%d,%d)(%g,%g)(%g,%g)(%g,%g)(%g,%g) %g %g %g %g",
               what, j, i, c.col[BR], c.row[BR], c.col[BL], c.row[BL], c.col[TL], c.row[TL],
               c.col[TR], c.row[TR], c.x[BR], c.y[BR], c.x[BL], c.y[BL], c.x[TL], c.y[TL], c.x[TR],
               c.y[TR], c.s[BR], c.s[BL], c.s[TL], c.s[TR]);
}

}  // namespace

void deposit(const SubCell& c, int i, int j, float zv, PlaneRows zo, int W, int H) {
  const double* s = c.s;
  if (std::isinf(s[BR]) || std::isinf(s[BL]) || std::isinf(s[TL]) || std::isinf(s[TR])) {
    print_subcell("Inf factor", c, i, j);
    std::fputc('\n', stderr);
    wait_for_key();
  }
  const double S = ((s[BR] + s[BL]) + s[TL]) + s[TR];
  if (std::fabs(S - c.A) > 1e-6 || s[BR] < 0 || s[BL] < 0 || s[TL] < 0 || s[TR] < 0) {
    print_subcell("Something Wrong...", c, i, j);
    std::fprintf(stderr, " %g %g\n", S, c.A);
    wait_for_key();
  }

  // A sub-cell without area has no share to give; dividing by its area would
  // put NaN into the cells and wipe what they had collected.
  if (c.A == 0) return;

  // A piece of area inside the page needs every target with area on the page;
  // a slot of exactly zero area may point beyond the edge and is then left out.
  bool use[4];
  for (int k = 0; k < 4; ++k) {
    const bool inside = c.trow[k] >= 0 && c.trow[k] < H && c.tcol[k] >= 0 && c.tcol[k] < W;
    if (!inside && s[k] != 0) return;
    use[k] = inside;
  }
  for (int k = 0; k < 4; ++k)
    if (use[k] && std::isnan(zo[c.trow[k]][c.tcol[k]])) zo[c.trow[k]][c.tcol[k]] = 0;
  const float q = zv / 4;
  for (int k = 0; k < 4; ++k) {
    if (!use[k]) continue;
    float& cell = zo[c.trow[k]][c.tcol[k]];
    cell = static_cast<float>(static_cast<double>(cell) + static_cast<double>(q) * s[k] / c.A);
  }
}

}  // namespace stavefix
