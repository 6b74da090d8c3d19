// black_white: a cleaned plane thresholded to 0 and 255 with a threshold that
// follows the ink around it, then lone dark pixels taken out.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/histogram.hpp"
#include "core/interpolate.hpp"
#include "core/median.hpp"
#include "core/parallel.hpp"
#include "document/document.hpp"

namespace stavefix {

namespace {

constexpr double INK_SHARE = 0.99;  // a tile's ink: darker than this share of it
constexpr double INK_PART = 0.5;    // threshold: this share of the way from paper to the ink around
// Bounds of the threshold: above the cleaned paper's noise, and no darker
// than half of black.
constexpr double LOW = 48.0;
constexpr double HIGH = 128.0;
constexpr double FRINGE = 0.5;  // a thin stroke's fringe: darker than this share of the threshold
constexpr int RUN = 3;          // pixels on either side along a faint line that show it
constexpr double GRAIN = 4.0;   // the threshold stays this many of the grain's deviations above paper
constexpr double WHITE_POINT = 12.0;  // clean_paper's
constexpr double MIN_CONTRAST = 64.0;  // clean_paper's

double tile_ink(PlaneRows z, int x0, int x1, int y0, int y1, int* hist) {
  std::fill(hist, hist + 256, 0);
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const float v = z[y][x];
      if (!(v == v)) continue;
      ++hist[v <= 0.0f ? 0 : v >= 255.0f ? 255 : static_cast<int>(v)];
      ++n;
    }
  int below = 0;
  const int b = histogram_bin(hist, INK_SHARE * n, &below);
  return b < 256 ? b : 0.0;
}

}  // namespace

/// The ink level of every tile (the paper map's tiles) is the
/// darkest of its 3 x 3 neighbours' high percentile, so a stave's faint
/// hairpin beside a black beam meets the beam's threshold, and faint print
/// its own; the threshold stays GRAIN deviations of the paper's grain above
/// the paper and is interpolated between tile centres. Half the way
/// to the ink keeps a stroke's width; but a line the warp moved by part of a
/// pixel lies in two rows, one of them under the threshold, and one pixel
/// thin it is a weak line to find again: a stroke one pixel thin across or
/// down takes its fringe beside it (a pixel past FRINGE of the threshold);
/// and a faint thin line (a small stave's, a hairpin) keeps its darkest row
/// where it is past FRINGE of the threshold.
/// A black pixel without a black one among its eight neighbours is speckle:
/// a line, however thin, always has one.
void black_white(PlaneRows z, int W, int H, const PaperMap& map, int threads) {
  if (W <= 0 || H <= 0 || map.nx == 0) return;
  const int T = map.T, nx = map.nx, ny = map.ny;
  // The grain as the cleaned plane shows it: stretched as clean_paper
  // stretched the paper under it; the largest of the 3 x 3 neighbours, and
  // the page's median where a tile has none.
  std::vector<double> grain(map.noise.size(), 0.0), known;
  for (std::size_t i = 0; i < grain.size(); ++i) {
    if (std::isnan(map.noise[i])) continue;
    const double stretch = 255.0 / std::max(255.0 - map.level[i], MIN_CONTRAST) * 255.0 / (255.0 - WHITE_POINT);
    grain[i] = map.noise[i] * stretch;
    known.push_back(grain[i]);
  }
  const double page_grain = known.empty() ? 0.0 : upper_median(known.begin(), known.end());
  for (std::size_t i = 0; i < grain.size(); ++i)
    if (std::isnan(map.noise[i])) grain[i] = page_grain;
  std::vector<double> ink(static_cast<std::size_t>(nx) * ny);
  parallel_for(threads, 0, ny, [&](int ty0, int ty1) {
    int hist[256];
    for (int ty = ty0; ty < ty1; ++ty)
      for (int tx = 0; tx < nx; ++tx)
        ink[static_cast<std::size_t>(ty) * nx + tx] =
            tile_ink(z, tx * T, std::min(W, tx * T + T), ty * T, std::min(H, ty * T + T), hist);
  });
  std::vector<double> thr(ink.size());
  for (int ty = 0; ty < ny; ++ty)
    for (int tx = 0; tx < nx; ++tx) {
      double m = 0.0, g = 0.0;
      for (int a = std::max(0, ty - 1); a <= std::min(ny - 1, ty + 1); ++a)
        for (int b = std::max(0, tx - 1); b <= std::min(nx - 1, tx + 1); ++b) {
          m = std::max(m, ink[static_cast<std::size_t>(a) * nx + b]);
          g = std::max(g, grain[static_cast<std::size_t>(a) * nx + b]);
        }
      thr[static_cast<std::size_t>(ty) * nx + tx] = std::max(std::clamp(INK_PART * m, LOW, HIGH), GRAIN * g);
    }
  // Each tile row's threshold at every column.
  std::vector<double> across(static_cast<std::size_t>(ny) * W);
  for (int ty = 0; ty < ny; ++ty)
    for (int x = 0; x < W; ++x) {
      const TileSpan c = tile_span(x, nx, T);
      const double* r = &thr[static_cast<std::size_t>(ty) * nx];
      across[static_cast<std::size_t>(ty) * W + x] = blend(r[c.i0], r[c.i1], c.f);
    }
  // The threshold at (x, y), bilinear between tile centres.
  const auto threshold = [&](int x, int y) {
    const TileSpan r = tile_span(y, ny, T);
    return blend(across[static_cast<std::size_t>(r.i0) * W + x], across[static_cast<std::size_t>(r.i1) * W + x],
                 r.f);
  };
  // 2: above the threshold; 1: a fringe (above FRINGE of it); 0: paper.
  std::vector<unsigned char> dark(static_cast<std::size_t>(W) * H);
  parallel_for(
      threads, 0, H,
      [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
          unsigned char* d = &dark[static_cast<std::size_t>(y) * W];
          const float* r = z[y];
          for (int x = 0; x < W; ++x) {
            const double th = threshold(x, y);
            d[x] = r[x] > th ? 2 : r[x] > FRINGE * th ? 1 : 0;  // NaN: paper
          }
        }
      },
      16);
  // Black pixels: above the threshold, or a fringe beside a stroke one pixel thin.
  const auto at = [&](int x, int y) {
    return x < 0 || x >= W || y < 0 || y >= H ? 0 : dark[static_cast<std::size_t>(y) * W + x];
  };
  const auto thin_beside = [&](int x, int y, int dx, int dy) {
    return at(x + dx, y + dy) == 2 && at(x + 2 * dx, y + 2 * dy) != 2;
  };
  // The darkest row across a faint line (or column across a faint stem),
  // each pixel's darkness summed with RUN neighbours on either side along
  // the line, so that the paper's grain does not make ridges of its own.
  const auto value = [&](int x, int y) {
    const float v = x < 0 || x >= W || y < 0 || y >= H ? 0.0f : z[y][x];
    return v == v ? v : 0.0f;
  };
  const auto along = [&](int x, int y, int dx, int dy) {
    float sum = 0.0f;
    for (int k = -RUN; k <= RUN; ++k) sum += value(x + k * dx, y + k * dy);
    return sum;
  };
  // A ridge: the line's pixels along it darker than the fringe on average.
  const auto ridge = [&](int x, int y, int dx, int dy, double fringe) {
    const float c = along(x, y, dx, dy), a = along(x - dy, y - dx, dx, dy), b = along(x + dy, y + dx, dx, dy);
    return c > (2 * RUN + 1) * fringe && ((c > a && c >= b) || (c >= a && c > b));
  };
  std::vector<unsigned char> black(dark.size());
  parallel_for(
      threads, 0, H,
      [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
          for (int x = 0; x < W; ++x) {
            const int d = at(x, y);
            bool b = d == 2;
            if (d == 1) {
              const double fringe = FRINGE * threshold(x, y);
              b = thin_beside(x, y, 0, -1) || thin_beside(x, y, 0, 1) || thin_beside(x, y, -1, 0) ||
                  thin_beside(x, y, 1, 0) || ridge(x, y, 1, 0, fringe) || ridge(x, y, 0, 1, fringe);
            }
            black[static_cast<std::size_t>(y) * W + x] = b;
          }
      },
      16);
  parallel_for(
      threads, 0, H,
      [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
          const unsigned char* d = &black[static_cast<std::size_t>(y) * W];
          float* r = z[y];
          for (int x = 0; x < W; ++x) {
            bool keep = false;
            if (d[x]) {
              for (int a = std::max(0, y - 1); a <= std::min(H - 1, y + 1) && !keep; ++a)
                for (int b = std::max(0, x - 1); b <= std::min(W - 1, x + 1); ++b)
                  if ((a != y || b != x) && black[static_cast<std::size_t>(a) * W + b]) {
                    keep = true;
                    break;
                  }
            }
            r[x] = keep ? 255.0f : 0.0f;
          }
        }
      },
      16);
}

}  // namespace stavefix
