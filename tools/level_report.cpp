// level_report: how level the staves of a page are, as the tool's own
// detector sees them. Reads a page (BMP, or any format the tool reads; a
// PDF's first page), finds the staves as the tool does
// (flattened plane, seeding, tracking) and prints, per stave top to bottom,
// the deviation of its smoothed centre curve from a horizontal line through
// its median row: p95 and max over the stave's columns. Run it on a page and
// on the straightened page to compare; it needs no truth file, so it works on
// real photos. Each stave also gets the bend at its ends as its own lines
// show it (line_consensus along the curve, independent of the tracker): the
// median of the lines' centre over the first and last 5% of its columns (at
// least 40), against its median over the middle columns.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bmp/bmp.hpp"
#include "pipeline/convert.hpp"
#include "read_any.hpp"
#include "staves/consensus.hpp"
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
  const bool help = argc == 2 && std::strcmp(argv[1], "--help") == 0;
  if (help || (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "--curves") == 0))) {
    std::fprintf(help ? stdout : stderr, "usage: level_report page [--curves curves.txt]\n");
    return help ? 0 : 1;
  }
  // Optional: every stave's columns as "stave column measured smooth lines"
  // (NaN where there is none), for plotting where a curve leaves its lines.
  std::FILE* curves = argc == 4 ? std::fopen(argv[3], "w") : nullptr;
  if (argc == 4 && !curves) return 1;
  Page pg;
  Detection det;
  int W = 0, H = 0;
  if (read_any(argv[1], pg, &W, &H) < 0) return 1;
  if (!size_planes(pg, W, H)) return 1;
  image_to_grey(pg, pg.threads);
  flatten_paper(pg, pg.zo, pg.threads);
  if (detect_staves(pg, det, pg.zo).ended()) return 1;
  std::fputc('\n', stderr);
  std::vector<double> dev, worst, ends;
  for (int i = 0; i < pg.stave_count; ++i) {
    const int s = pg.ord[i];
    int a = 0, b = W - 1;
    while (a < W && std::isnan(pg.smooth_centre[s][a])) ++a;
    while (b > a && std::isnan(pg.smooth_centre[s][b])) --b;
    if (a >= W) continue;
    std::vector<double> rows(pg.smooth_centre[s] + a, pg.smooth_centre[s] + b + 1);
    const double mid = rank_of(rows, 0.5);
    dev.clear();
    for (int x = a; x <= b; ++x) dev.push_back(std::fabs(pg.smooth_centre[s][x] - mid));
    const double p95 = rank_of(dev, 0.95), mx = dev.back();
    worst.push_back(mx);
    // The lines' own centre along the curve, and its medians at the ends.
    const double sp = pg.spacing[s];
    const double t = pg.line_thickness > 0.0 ? pg.line_thickness : sp / 8;
    const int h = std::max(1, static_cast<int>(sp / 2 - t / 2 - 0.5));
    std::vector<double> cen(W, NAN);
    for (int x = a; x <= b; ++x) {
      double d;
      if (line_consensus(pg.zo, x, H, pg.smooth_centre[s][x], sp, h, 0.5, 4, &d))
        cen[x] = pg.smooth_centre[s][x] + d;
    }
    const int n = std::max(40, (b - a + 1) / 20);
    auto median_over = [&](int x0, int x1) {
      std::vector<double> v;
      for (int x = std::max(a, x0); x <= std::min(b, x1); ++x)
        if (!std::isnan(cen[x])) v.push_back(cen[x]);
      return v.empty() ? NAN : rank_of(v, 0.5);
    };
    const int m = (a + b) / 2;
    const double centre = median_over(m - n, m + n);
    const double left = median_over(a, a + n - 1) - centre, right = median_over(b - n + 1, b) - centre;
    ends.push_back(std::max(std::fabs(left), std::fabs(right)));
    if (curves)
      for (int x = a; x <= b; ++x)
        std::fprintf(curves, "%d %d %.3f %.3f %.3f\n", i, x, pg.measured_centre[s][x], pg.smooth_centre[s][x], cen[x]);
    std::printf("stave %d: row %.1f columns %d-%d p95 %.2f max %.2f ends %+.2f %+.2f\n", i, mid, a, b, p95, mx,
                left, right);
  }
  std::vector<double> w = worst;
  std::printf("staves %d: median max %.2f worst max %.2f worst end %.2f\n", pg.stave_count, rank_of(w, 0.5),
              worst.empty() ? 0.0 : *std::max_element(worst.begin(), worst.end()),
              ends.empty() ? 0.0 : *std::max_element(ends.begin(), ends.end()));
  if (curves) std::fclose(curves);
  return 0;
}
