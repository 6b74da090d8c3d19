// The detector's view of the page: darkness measured from the local paper
// level, so that one ink threshold holds under a lamp's fall-off, a book's
// spine shadow or grey photo paper. Only detection reads it; the warp still
// moves the page's own grey plane.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/histogram.hpp"
#include "core/interpolate.hpp"
#include "core/parallel.hpp"
#include "staves/staves.hpp"

namespace stavefix {

namespace {

constexpr double PAPER_SHARE = 0.25;  // share of a tile darker than nothing but paper
constexpr double MIN_CONTRAST = 64.0;  // smallest paper-to-black range stretched to 0..255

/// Histogram bins of the darknesses row[0..n-1]: 0..255, or 256 for NaN (no
/// sample). Clamped as floats and converted after, with no branch, so the
/// compiler works several pixels at once.
inline void bins_of(const float* row, int n, int* bin) {
  for (int i = 0; i < n; ++i) {
    const float v = row[i];
    float c = v <= 0.0f ? 0.0f : v;
    c = c >= 255.0f ? 255.0f : c;
    c = v == v ? c : 256.0f;
    bin[i] = static_cast<int>(c);
  }
}

/// Darkness below which PAPER_SHARE of the tile's pixels lie, interpolated
/// within the histogram bin. Music covers far less than three quarters of
/// almost every tile, so this reads paper, not ink; tiles that are mostly ink
/// are mended by their lighter neighbours. Four neighbouring pixels count
/// into four histograms (paper fills one bin, and one histogram would wait
/// on its own last count), which are summed afterwards. `parts` holds 4 x 257
/// counts.
double tile_level(PlaneRows z, int x0, int x1, int y0, int y1, int* parts) {
  std::fill(parts, parts + 4 * 257, 0);
  int* h0 = parts;
  int* h1 = parts + 257;
  int* h2 = parts + 2 * 257;
  int* h3 = parts + 3 * 257;
  int bin[128];  // a tile is at most 128 pixels wide
  for (int y = y0; y < y1; ++y) {
    const int w = x1 - x0;
    bins_of(z[y] + x0, w, bin);
    int x = 0;
    for (; x + 4 <= w; x += 4) {
      ++h0[bin[x]];
      ++h1[bin[x + 1]];
      ++h2[bin[x + 2]];
      ++h3[bin[x + 3]];
    }
    for (; x < w; ++x) ++h0[bin[x]];
  }
  int* hist = h0;
  int n = 0;
  for (int b = 0; b < 256; ++b) {
    hist[b] = h0[b] + h1[b] + h2[b] + h3[b];
    n += hist[b];
  }
  if (n == 0) return 0.0;
  return histogram_percentile(hist, n, PAPER_SHARE);
}

}  // namespace

/// flatten_paper: tiles of about a fiftieth of the shorter side (16 to 128
/// pixels: a few staff spaces on any page of music), their paper levels, each
/// mended by its neighbours where it is darker than the paper on both sides of
/// it (a tile full of ink), bilinear between tile centres. Each
/// pixel becomes (z - paper) stretched so that black stays 255; the stretch is
/// capped where paper is very dark. On a clean page the paper level is about
/// 0 everywhere and the plane equals z up to a tiny affine change per column,
/// which the line rows (ratios of grey differences) do not see.
void flatten_paper(const Picture& pg, PlaneRows out, int threads) {
  const int W = pg.W, H = pg.H;
  if (W <= 0 || H <= 0) return;
  const int T = std::clamp(std::min(W, H) / 48, 16, 128);
  const int nx = (W + T - 1) / T, ny = (H + T - 1) / T;
  std::vector<double> level(static_cast<std::size_t>(nx) * ny);
  std::vector<double> mended(level.size()), paper(level.size());
  // Tile rows on threads, each with its own histogram.
  parallel_for(threads, 0, ny, [&](int ty0, int ty1) {
    int hist[4 * 257];
    for (int ty = ty0; ty < ty1; ++ty) {
      for (int tx = 0; tx < nx; ++tx) {
        level[static_cast<std::size_t>(ty) * nx + tx] =
            tile_level(pg.z, tx * T, std::min(W, tx * T + T), ty * T, std::min(H, ty * T + T), hist);
      }
    }
  });
  // A tile's paper is its own level, unless it is darker than both its
  // neighbours along some axis (across, down or diagonally): then it is ink,
  // and takes the mean of the darkest such pair's neighbours. A tile on the
  // slope of a shadow lies between its neighbours and keeps its own level
  // (the lightest neighbour would read the shadow's paper as ink along its
  // edge, and a tile at its knee would take too light a mean).
  auto at = [&](int ty, int tx) { return level[static_cast<std::size_t>(ty) * nx + tx]; };
  const int axes[4][2] = {{0, 1}, {1, 0}, {1, 1}, {1, -1}};
  for (int ty = 0; ty < ny; ++ty) {
    for (int tx = 0; tx < nx; ++tx) {
      const double own = at(ty, tx);
      double m = own;
      for (const auto& ax : axes) {
        const int ay = ty - ax[0], axx = tx - ax[1], by = ty + ax[0], bx = tx + ax[1];
        if (ay < 0 || ay >= ny || axx < 0 || axx >= nx || by < 0 || by >= ny || bx < 0 || bx >= nx) continue;
        const double a = at(ay, axx), b = at(by, bx);
        if (own > a && own > b) m = std::min(m, 0.5 * (a + b));
      }
      mended[static_cast<std::size_t>(ty) * nx + tx] = m;
    }
  }
  // On a slope of the light, the low percentile of a tile reads the tile's
  // lighter end, not its middle: for a ramp falling by g a tile, a quarter of
  // g lighter across each axis. The slope is the central difference of the
  // neighbours (one-sided at the page's edge), so flat paper gets nothing.
  auto mend = [&](int ty, int tx) { return mended[static_cast<std::size_t>(ty) * nx + tx]; };
  auto slope = [](double lo, double hi, int span) { return std::fabs(hi - lo) / span; };
  for (int ty = 0; ty < ny; ++ty) {
    for (int tx = 0; tx < nx; ++tx) {
      const int x0 = std::max(0, tx - 1), x1 = std::min(nx - 1, tx + 1);
      const int y0 = std::max(0, ty - 1), y1 = std::min(ny - 1, ty + 1);
      double g = 0.0;
      if (x1 > x0) g += slope(mend(ty, x0), mend(ty, x1), x1 - x0);
      if (y1 > y0) g += slope(mend(y0, tx), mend(y1, tx), y1 - y0);
      paper[static_cast<std::size_t>(ty) * nx + tx] = mend(ty, tx) + 0.25 * g;
    }
  }
  // The horizontal interpolation of every tile row at every column, once a
  // page: a pixel's paper level is then two products and a sum, the same
  // operations in the same order as interpolating per pixel.
  std::vector<double> across(static_cast<std::size_t>(ny) * W);
  parallel_for(threads, 0, W, [&](int x0, int x1) {
    for (int x = x0; x < x1; ++x) {
      const TileSpan c = tile_span(x, nx, T);
      for (int ty = 0; ty < ny; ++ty) {
        const double* pr = &paper[static_cast<std::size_t>(ty) * nx];
        across[static_cast<std::size_t>(ty) * W + x] = blend(pr[c.i0], pr[c.i1], c.f);
      }
    }
  });
  parallel_for(
      threads, 0, H,
      [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
          const TileSpan r = tile_span(y, ny, T);
          const double* top = &across[static_cast<std::size_t>(r.i0) * W];
          const double* bot = &across[static_cast<std::size_t>(r.i1) * W];
          const double fy = r.f;
          const float* zr = pg.z[y];
          float* o = out[y];
          // Written without branches so that the compiler can work several
          // pixels at once: the same operations on each, NaN passing through.
          // The stretched darkness is clamped in double and narrowed to float
          // in a loop of its own: a narrowing inside the clamping loop keeps
          // the compiler to one pixel at a time.
          double v[256];
          for (int x0 = 0; x0 < W; x0 += 256) {
            const int n = std::min(256, W - x0);
            const double* t = top + x0;
            const double* b = bot + x0;
            const float* zx = zr + x0;
            for (int i = 0; i < n; ++i) {
              const double p = blend(t[i], b[i], fy);
              const double range = 255.0 - p;
              double d = (zx[i] - p) * 255.0 / (range < MIN_CONTRAST ? MIN_CONTRAST : range);
              d = d < 0.0 ? 0.0 : d;
              v[i] = d > 255.0 ? 255.0 : d;
            }
            float* ox = o + x0;
            for (int i = 0; i < n; ++i) ox[i] = static_cast<float>(v[i]);
          }
        }
      },
      16);
}

}  // namespace stavefix
