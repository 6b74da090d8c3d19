// The detector's view of the page: darkness measured from the local paper
// level, so that one ink threshold holds under a lamp's fall-off, a book's
// spine shadow or grey photo paper. Only detection reads it; the warp still
// moves the page's own grey plane.
//
//   tile_level     low percentile of darkness in one tile (the paper there)
//   flatten_paper  paper level per tile, lightest of the 3 x 3 neighbours,
//                  interpolated between tile centres and taken off every pixel
#include <algorithm>
#include <cmath>
#include <vector>

#include "staves/staves.hpp"

namespace stavefix {

namespace {

constexpr double PAPER_SHARE = 0.25;  // share of a tile darker than nothing but paper
constexpr double MIN_CONTRAST = 64.0;  // smallest paper-to-black range stretched to 0..255

/// Darkness below which PAPER_SHARE of the tile's pixels lie, interpolated
/// within the histogram bin. Music covers far less than three quarters of
/// almost every tile, so this reads paper, not ink; tiles that are mostly ink
/// are mended by their lighter neighbours.
double tile_level(PlaneRows z, int x0, int x1, int y0, int y1, int* hist) {
  std::fill(hist, hist + 256, 0);
  int n = 0;
  for (int y = y0; y < y1; ++y) {
    const float* row = z[y];
    for (int x = x0; x < x1; ++x) {
      const float v = row[x];
      if (!(v == v)) continue;  // NaN: no sample
      const int b = v <= 0.0f ? 0 : (v >= 255.0f ? 255 : static_cast<int>(v));
      ++hist[b];
      ++n;
    }
  }
  if (n == 0) return 0.0;
  const double target = PAPER_SHARE * n;
  int cum = 0;
  for (int b = 0; b < 256; ++b) {
    if (cum + hist[b] > target) return b + (target - cum) / hist[b];
    cum += hist[b];
  }
  return 255.0;
}

}  // namespace

/// flatten_paper: tiles of about a fiftieth of the shorter side (16 to 128
/// pixels: a few staff spaces on any page of music), their paper levels, the
/// lightest of each tile's 3 x 3 neighbours (so a tile full of ink or a dark
/// border takes the paper next to it), bilinear between tile centres. Each
/// pixel becomes (z - paper) stretched so that black stays 255; the stretch is
/// capped where paper is very dark. On a clean page the paper level is about
/// 0 everywhere and the plane equals z up to a tiny affine change per column,
/// which the line rows (ratios of grey differences) do not see.
void flatten_paper(const Page& pg, PlaneRows out) {
  const int W = pg.W, H = pg.H;
  if (W <= 0 || H <= 0) return;
  const int T = std::clamp(std::min(W, H) / 48, 16, 128);
  const int nx = (W + T - 1) / T, ny = (H + T - 1) / T;
  std::vector<double> level(static_cast<std::size_t>(nx) * ny);
  std::vector<double> paper(level.size());
  int hist[256];
  for (int ty = 0; ty < ny; ++ty) {
    for (int tx = 0; tx < nx; ++tx) {
      level[static_cast<std::size_t>(ty) * nx + tx] =
          tile_level(pg.z, tx * T, std::min(W, tx * T + T), ty * T, std::min(H, ty * T + T), hist);
    }
  }
  for (int ty = 0; ty < ny; ++ty) {
    for (int tx = 0; tx < nx; ++tx) {
      double m = 255.0;
      for (int a = std::max(0, ty - 1); a <= std::min(ny - 1, ty + 1); ++a)
        for (int b = std::max(0, tx - 1); b <= std::min(nx - 1, tx + 1); ++b)
          m = std::min(m, level[static_cast<std::size_t>(a) * nx + b]);
      paper[static_cast<std::size_t>(ty) * nx + tx] = m;
    }
  }
  // Bilinear weights between the centres of neighbouring tiles; outside the
  // outermost centres the nearest centre's level holds.
  auto place = [T](int v, int n, int& i0, int& i1, double& f) {
    const double t = (v + 0.5) / T - 0.5;
    if (t <= 0.0) {
      i0 = i1 = 0;
      f = 0.0;
    } else if (t >= n - 1) {
      i0 = i1 = n - 1;
      f = 0.0;
    } else {
      i0 = static_cast<int>(t);
      i1 = i0 + 1;
      f = t - i0;
    }
  };
  for (int y = 0; y < H; ++y) {
    int r0, r1;
    double fy;
    place(y, ny, r0, r1, fy);
    const double* top = &paper[static_cast<std::size_t>(r0) * nx];
    const double* bot = &paper[static_cast<std::size_t>(r1) * nx];
    const float* zr = pg.z[y];
    float* o = out[y];
    for (int x = 0; x < W; ++x) {
      int c0, c1;
      double fx;
      place(x, nx, c0, c1, fx);
      const double p = (top[c0] * (1 - fx) + top[c1] * fx) * (1 - fy) +
                       (bot[c0] * (1 - fx) + bot[c1] * fx) * fy;
      const double v = (zr[x] - p) * 255.0 / std::max(255.0 - p, MIN_CONTRAST);
      o[x] = static_cast<float>(v < 0.0 ? 0.0 : (v > 255.0 ? 255.0 : v));
    }
  }
}

}  // namespace stavefix
