// clean_paper: the paper level divided out, as a flatbed scanner's white
// reference would: brightness / paper brightness.
#include <algorithm>
#include <vector>

#include "core/interpolate.hpp"
#include "core/parallel.hpp"
#include "document/document.hpp"

namespace stavefix {

namespace {

constexpr double MIN_CONTRAST = CLEAN_MIN_CONTRAST;  // darkest paper stretched as if this far from black
// Darkness still read as paper after the division: the paper's grain, a
// crease's soft shading and the map's smoothing error, all finer than a tile.
constexpr double WHITE_POINT = CLEAN_WHITE_POINT;

}  // namespace

/// In darkness d = 255 - brightness, dividing the brightness by the paper's
/// is d' = (d - p) * 255 / (255 - p): paper p becomes 0, black stays 255 and
/// every tone between keeps its place between them; then darkness up to
/// WHITE_POINT becomes 0 and the rest is stretched back to 0..255. Where the "paper" is very
/// dark (a table the map could not mend) the stretch is capped. NaN (no
/// sample) passes through. The per-column interpolation of the tile rows is
/// done once a page, so a pixel costs the same operations in the same order
/// on any thread count.
void clean_paper(PlaneRows z, int W, int H, const PaperMap& map, int threads) {
  if (W <= 0 || H <= 0 || map.nx == 0) return;
  const int ny = map.ny;
  std::vector<double> across(static_cast<std::size_t>(ny) * W);
  for (int x = 0; x < W; ++x)
    for (int ty = 0; ty < ny; ++ty)
      across[static_cast<std::size_t>(ty) * W + x] = map.row_at(ty, x);
  parallel_for(
      threads, 0, H,
      [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
          const TileSpan s = tile_span(y, ny, map.T);
          const double* top = &across[static_cast<std::size_t>(s.i0) * W];
          const double* bot = &across[static_cast<std::size_t>(s.i1) * W];
          float* r = z[y];
          for (int x = 0; x < W; ++x) {
            const double p = blend(top[x], bot[x], s.f);
            const double range = std::max(255.0 - p, MIN_CONTRAST);
            const double c = (r[x] - p) * 255.0 / range;
            const double d = (c - WHITE_POINT) * (255.0 / (255.0 - WHITE_POINT));
            r[x] = static_cast<float>(d < 0.0 ? 0.0 : d > 255.0 ? 255.0 : d);  // NaN stays NaN
          }
        }
      },
      16);
}

}  // namespace stavefix
