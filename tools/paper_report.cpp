// paper_report: how white and even the paper of a page's music area is.
// Reads a BMP, finds the staves as the tool does, and over the box of the
// staves (two spacings above the first and below the last) cuts the page into
// square tiles of a thirtieth of its shorter side. A tile's paper level is
// the median brightness of its pixels within 40 levels of its 90th
// percentile (ink is darker than that; the tile's paper is not). Prints the
// median paper level over the tiles, their spread (max - min) and the spread
// of the middle 90 %. It reads the pixel bytes, not the tool's planes, so it
// measures any page, cleaned or not.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bmp/bmp.hpp"
#include "pipeline/convert.hpp"
#include "staves/staves.hpp"

using namespace stavefix;

int main(int argc, char** argv) {
  if (argc != 2 || std::strcmp(argv[1], "--help") == 0) {
    std::fprintf(argc == 2 ? stdout : stderr, "usage: paper_report page.bmp\n");
    return argc == 2 ? 0 : 1;
  }
  Page pg;
  Detection det;
  int W = 0, H = 0;
  if (read_bmp(argv[1], pg, &W, &H, 0) < 0) return 1;
  if (!size_planes(pg, W, H)) return 1;
  image_to_grey(pg, pg.threads);
  flatten_paper(pg, pg.zo, pg.threads);
  if (detect_staves(pg, det, pg.zo).ended()) return 1;
  std::fputc('\n', stderr);
  int x0 = W, x1 = 0, y0 = H, y1 = 0;
  for (int s = 0; s < pg.stave_count; ++s) {
    for (int x = std::max(0, pg.xl[s]); x <= std::min(W - 1, pg.xr[s]); ++x) {
      const double y = pg.smooth_centre[s][x];
      if (std::isnan(y)) continue;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x + 1);
      y0 = std::min(y0, static_cast<int>(y - 4.0 * pg.spacing[s]));
      y1 = std::max(y1, static_cast<int>(y + 4.0 * pg.spacing[s]));
    }
  }
  y0 = std::max(0, y0);
  y1 = std::min(H, y1);
  if (x0 >= x1 || y0 >= y1) {
    std::printf("%s: no stave found\n", argv[1]);
    return 1;
  }
  const int T = std::max(8, std::min(W, H) / 30);
  std::vector<double> levels;
  std::vector<int> v;
  for (int ty = y0; ty + T / 2 <= y1; ty += T)
    for (int tx = x0; tx + T / 2 <= x1; tx += T) {
      v.clear();
      for (int y = ty; y < std::min(y1, ty + T); ++y)
        for (int x = tx; x < std::min(x1, tx + T); ++x) {
          const unsigned char* p = pg.image[y] + pg.image.channels * x;
          v.push_back(pg.image.channels == 1 ? p[0] : (p[0] + p[1] + p[2]) / 3);
        }
      std::sort(v.begin(), v.end());
      const int top = v[v.size() * 9 / 10];
      std::vector<int> paper;
      for (int b : v)
        if (b >= top - 40) paper.push_back(b);
      levels.push_back(paper[paper.size() / 2]);
      if (std::getenv("PAPER_TILES")) std::fprintf(stderr, "tile %d %d %d\n", tx, ty, paper[paper.size() / 2]);
    }
  std::sort(levels.begin(), levels.end());
  const std::size_t n = levels.size();
  std::printf("%s: %zu tiles of %d px, paper median %.0f, spread %.0f, middle 90%% spread %.0f\n", argv[1],
              n, T, levels[n / 2], levels[n - 1] - levels[0], levels[n * 95 / 100] - levels[n * 5 / 100]);
  return 0;
}
