// The warp's walk over the page: landing grid of every source pixel, half-way
// points, the four sub-cells, the crushed-grid check, then coverage and deposit.
#include "warp/warp.hpp"

#include <cmath>
#include <cstdio>
#include <limits>

#include "warp/coverage.hpp"
#include "warp/deposit.hpp"
#include "warp/pause.hpp"

namespace stavefix {

namespace {

/// Reports a sub-cell whose grid has folded over, then pauses; the caller goes on.
void crushed_report(const int c[3], const int r[3], const double cx[4], const double cy[4]) {
  std::fprintf(stderr, "Crushed grid: %d %d %d %d %d %d\n", c[0], c[1], c[2], r[0], r[1], r[2]);
  std::fprintf(stderr, "(%g,%g)(%g,%g)(%g,%g)(%g,%g)\n", cx[TL], cy[TL], cx[TR], cy[TR], cx[BL],
               cy[BL], cx[BR], cy[BR]);
  wait_for_key();
}

}  // namespace

void warp(PlaneRows z, PlaneRows zo, PlaneRows zx, PlaneRows zy, int W, int H) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) zo[y][x] = nan;

  const WarpPage pg{z, zx, zy, W, H};
  SubCell cell;
  for (int i = 0; i < H; ++i) {
    const int r[3] = {i == 0 ? i : i - 1, i, i == H - 1 ? i : i + 1};
    for (int j = 0; j < W; ++j) {
      const float zv = z[i][j];
      const float ox = zx[i][j], oy = zy[i][j];
      if (std::isnan(zv) || std::isnan(ox) || std::isnan(oy)) continue;
      const int c[3] = {j == 0 ? j : j - 1, j, j == W - 1 ? j : j + 1};

      // Landing points of the pixel and its neighbours; a clamped neighbour
      // stands for the pixel one step beyond the border.
      double X[3][3], Y[3][3];
      bool substituted = false;
      for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) {
          float dy = zy[r[a]][c[b]];
          float dx = zx[r[a]][c[b]];
          if (std::isnan(dy)) {
            dy = oy;
            substituted = true;
          }
          if (std::isnan(dx)) {
            dx = ox;
            substituted = true;
          }
          Y[a][b] = static_cast<float>(r[a]) + dy;
          X[a][b] = static_cast<float>(c[b]) + dx;
          if (i == 0 && a == 0) Y[a][b] -= 1;
          else if (i == H - 1 && a == 2) Y[a][b] += 1;
          if (j == 0 && b == 0) X[a][b] -= 1;
          else if (j == W - 1 && b == 2) X[a][b] += 1;
        }
      }
      if (substituted) continue;

      for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) {
          X[a][b] = (X[1][1] + X[a][b]) / 2;
          Y[a][b] = (Y[1][1] + Y[a][b]) / 2;
        }
      }

      for (int a = 0; a < 2; ++a) {
        for (int b = 0; b < 2; ++b) {
          double cx[4], cy[4];
          cx[TL] = X[a][b], cy[TL] = Y[a][b];
          cx[TR] = X[a][b + 1], cy[TR] = Y[a][b + 1];
          cx[BL] = X[a + 1][b], cy[BL] = Y[a + 1][b];
          cx[BR] = X[a + 1][b + 1], cy[BR] = Y[a + 1][b + 1];
          if ((cx[TL] > cx[BR] && cy[TL] > cy[BR]) || (cx[BL] > cx[TR] && cy[TR] > cy[BL]))
            crushed_report(c, r, cx, cy);
          for (int k = 0; k < 4; ++k) {
            cx[k] += 0.5;
            cy[k] += 0.5;
          }
          cover(cx, cy, i, j, pg, cell);
          deposit(cell, i, j, zv, zo, W, H);
        }
      }
    }
  }
}

}  // namespace stavefix
