// paper_level: the paper's darkness under every pixel of the warped plane,
// measured anew there (the output moved the page, so detection's tiles no
// longer fit it).
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/histogram.hpp"
#include "core/interpolate.hpp"
#include "core/median.hpp"
#include "core/parallel.hpp"
#include "document/document.hpp"

namespace stavefix {

namespace {

constexpr double PAPER_SHARE = 0.25;  // share of a tile lighter than its paper level
// A tile is paper when its level is lighter than this share of the way from
// the page's paper to black: a table, a black border or a tile full of ink
// is darker; a lamp's fall-off or a book's shadow is not.
constexpr double PAPER_REACH = 0.55;
constexpr double INK_RISE = 8.0;  // darkness a tile's paper may lie above its neighbours'
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

/// Darkness below which PAPER_SHARE of the tile's samples lie (NaN: none),
/// and the paper's grain: the distance from the 10th percentile to it is 0.61
/// standard deviations of the paper's (normal) grain. `hist` holds 256 counts.
double tile_level(PlaneRows z, int x0, int x1, int y0, int y1, int* hist, double* noise) {
  std::fill(hist, hist + 256, 0);
  int n = 0;
  for (int y = y0; y < y1; ++y) {
    const float* r = z[y];
    for (int x = x0; x < x1; ++x) {
      const float v = r[x];
      if (!(v == v)) continue;
      const int b = v <= 0.0f ? 0 : v >= 255.0f ? 255 : static_cast<int>(v);
      ++hist[b];
      ++n;
    }
  }
  *noise = NaN;
  if (n * 4 < (x1 - x0) * (y1 - y0)) return NaN;  // mostly outside the warped page
  const double level = histogram_percentile(hist, n, PAPER_SHARE);
  *noise = (level - histogram_percentile(hist, n, 0.10)) / 0.607;
  return level;
}

/// Each tile's level, or the median of its 5 x 5 neighbours' where it is
/// darker than that by more than INK_RISE: ink (a beam, a title's letters, a
/// cluster of notes) darkens a tile's paper percentile far more than a
/// lamp's or a shadow's slope from one tile to the next, and a slope's
/// curvature is kept, which a morphological opening would cut off.
std::vector<double> mend_ink(const std::vector<double>& v, int nx, int ny) {
  std::vector<double> out(v.size(), NaN);
  double near[25];
  for (int ty = 0; ty < ny; ++ty)
    for (int tx = 0; tx < nx; ++tx) {
      const double c = v[static_cast<std::size_t>(ty) * nx + tx];
      if (std::isnan(c)) continue;
      int k = 0;
      for (int a = std::max(0, ty - 2); a <= std::min(ny - 1, ty + 2); ++a)
        for (int b = std::max(0, tx - 2); b <= std::min(nx - 1, tx + 2); ++b) {
          const double u = v[static_cast<std::size_t>(a) * nx + b];
          if (!std::isnan(u)) near[k++] = u;
        }
      const double med = upper_median(near, near + k);
      out[static_cast<std::size_t>(ty) * nx + tx] = c > med + INK_RISE ? med : c;
    }
  return out;
}

}  // namespace

double PaperMap::row_at(int ty, int x) const {
  const TileSpan c = tile_span(x, nx, T);
  const double* r = &level[static_cast<std::size_t>(ty) * nx];
  return blend(r[c.i0], r[c.i1], c.f);
}

double PaperMap::at(int x, int y) const {
  const TileSpan r = tile_span(y, ny, T);
  return blend(row_at(r.i0, x), row_at(r.i1, x), r.f);
}

/// Tiles of a sixtieth of the shorter side (12 to 128 px: a few staff spaces
/// on any page of music, small enough to follow a shadow's edge). Each
/// tile's low percentile reads its paper; tiles darkened by ink take their
/// neighbours' level (mend_ink); tiles still far darker than the page's
/// paper (table, black border, big black areas) take the level of the paper
/// around them, so that they stay dark and cast no halo; a binomial smoothing
/// last.
PaperMap paper_level(PlaneRows z, int W, int H, int threads) {
  PaperMap m;
  m.W = W;
  m.H = H;
  if (W <= 0 || H <= 0) return m;
  m.T = std::clamp(std::min(W, H) / 60, 12, 128);
  const int T = m.T;
  m.nx = (W + T - 1) / T;
  m.ny = (H + T - 1) / T;
  const int nx = m.nx, ny = m.ny;
  const std::size_t n = static_cast<std::size_t>(nx) * ny;
  m.raw.assign(n, NaN);
  m.noise.assign(n, NaN);
  parallel_for(threads, 0, ny, [&](int ty0, int ty1) {
    int hist[256];
    for (int ty = ty0; ty < ty1; ++ty)
      for (int tx = 0; tx < nx; ++tx)
        m.raw[static_cast<std::size_t>(ty) * nx + tx] =
            tile_level(z, tx * T, std::min(W, tx * T + T), ty * T, std::min(H, ty * T + T), hist,
                       &m.noise[static_cast<std::size_t>(ty) * nx + tx]);
  });
  const std::vector<double> mended = mend_ink(m.raw, nx, ny);

  // The page's paper: a low percentile of the tiles, which the table or the
  // facing page's shadow do not reach.
  std::vector<double> sorted;
  for (double v : mended)
    if (!std::isnan(v)) sorted.push_back(v);
  m.paper.assign(n, false);
  m.level.assign(n, 0.0);
  if (sorted.empty()) return m;
  m.page_paper = nth_smallest(sorted.begin(), sorted.end(), static_cast<std::ptrdiff_t>(sorted.size() * 3 / 10));
  const double limit = m.page_paper + PAPER_REACH * (255.0 - m.page_paper);
  std::vector<double> filled(n, NaN);
  sorted.clear();
  for (std::size_t i = 0; i < n; ++i) {
    m.paper[i] = !std::isnan(mended[i]) && mended[i] <= limit;
    if (!m.paper[i] || mended[i] != m.raw[i]) m.noise[i] = NaN;  // ink in the tile: no grain to read
    if (m.paper[i]) {
      filled[i] = mended[i];
      sorted.push_back(mended[i]);
    }
  }
  m.page_paper = upper_median(sorted.begin(), sorted.end());

  // Tiles without paper take the mean of their neighbours that have a
  // level, ring by ring outward from the paper.
  for (bool open = true; open;) {
    open = false;
    std::vector<double> next = filled;
    for (int ty = 0; ty < ny; ++ty)
      for (int tx = 0; tx < nx; ++tx) {
        const std::size_t i = static_cast<std::size_t>(ty) * nx + tx;
        if (!std::isnan(filled[i])) continue;
        double sum = 0.0;
        int k = 0;
        const int dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, -1, 1};
        for (int d = 0; d < 4; ++d) {
          const int a = ty + dy[d], b = tx + dx[d];
          if (a < 0 || a >= ny || b < 0 || b >= nx) continue;
          const double u = filled[static_cast<std::size_t>(a) * nx + b];
          if (std::isnan(u)) continue;
          sum += u;
          ++k;
        }
        if (k > 0) next[i] = sum / k;
        else open = true;
      }
    filled.swap(next);
  }
  // Binomial 1-2-1 across, then down, the edge tiles repeated.
  std::vector<double> across(n);
  for (int ty = 0; ty < ny; ++ty)
    for (int tx = 0; tx < nx; ++tx) {
      const double* r = &filled[static_cast<std::size_t>(ty) * nx];
      across[static_cast<std::size_t>(ty) * nx + tx] =
          (r[std::max(0, tx - 1)] + 2.0 * r[tx] + r[std::min(nx - 1, tx + 1)]) / 4.0;
    }
  for (int ty = 0; ty < ny; ++ty)
    for (int tx = 0; tx < nx; ++tx) {
      const double u = across[static_cast<std::size_t>(std::max(0, ty - 1)) * nx + tx];
      const double c = across[static_cast<std::size_t>(ty) * nx + tx];
      const double d = across[static_cast<std::size_t>(std::min(ny - 1, ty + 1)) * nx + tx];
      m.level[static_cast<std::size_t>(ty) * nx + tx] = (u + 2.0 * c + d) / 4.0;
    }
  return m;
}

}  // namespace stavefix
