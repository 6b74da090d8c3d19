// level_report: how level the staves of a page are, as the tool's own
// detector sees them. Reads a BMP, finds the staves as the tool does
// (flattened plane, seeding, tracking) and prints, per stave top to bottom,
// the deviation of its smoothed centre curve from a horizontal line through
// its median row: p95 and max over the stave's columns. Run it on a page and
// on the straightened page to compare; it needs no truth file, so it works on
// real photos.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bmp/bmp.hpp"
#include "core/fatal.hpp"
#include "driver/convert.hpp"
#include "staves/staves.hpp"

using namespace stavefix;

namespace {

/// Value below which share q of the sorted values lie (nearest rank).
double rank_of(std::vector<double>& v, double q) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const std::size_t k = static_cast<std::size_t>(std::ceil(q * v.size()));
  return v[k == 0 ? 0 : k - 1];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::strcmp(argv[1], "--help") == 0) {
    std::fprintf(argc == 2 ? stdout : stderr, "usage: level_report page.bmp\n");
    return argc == 2 ? 0 : 1;
  }
  Page pg;
  int W = 0, H = 0;
  try {
    if (read_bmp(argv[1], pg, &W, &H, 0) < 0) return 1;
    if (!size_planes(pg, W, H)) return 1;
    image_to_grey(pg);
    flatten_paper(pg, pg.zo);
    detect_staves(pg, pg.zo);
  } catch (const RunEnd&) {
    return 1;
  }
  std::fputc('\n', stderr);
  std::vector<double> dev, worst;
  for (int i = 0; i < pg.nstv; ++i) {
    const int s = pg.ord[i];
    int a = 0, b = W - 1;
    while (a < W && std::isnan(pg.yf[s][a])) ++a;
    while (b > a && std::isnan(pg.yf[s][b])) --b;
    if (a >= W) continue;
    std::vector<double> rows(pg.yf[s] + a, pg.yf[s] + b + 1);
    const double mid = rank_of(rows, 0.5);
    dev.clear();
    for (int x = a; x <= b; ++x) dev.push_back(std::fabs(pg.yf[s][x] - mid));
    const double p95 = rank_of(dev, 0.95), mx = dev.back();
    worst.push_back(mx);
    std::printf("stave %d: row %.1f columns %d-%d p95 %.2f max %.2f\n", i, mid, a, b, p95, mx);
  }
  std::vector<double> w = worst;
  std::printf("staves %d: median max %.2f worst max %.2f\n", pg.nstv, rank_of(w, 0.5),
              worst.empty() ? 0.0 : *std::max_element(worst.begin(), worst.end()));
  return 0;
}
