// lean_report: how far the stems and bar lines of a page lean, as the tool's
// own measure sees them. Reads a BMP, finds the staves as the tool does and
// measures the lean in windows along every stave (the sheared column profile
// that is sharpest); prints per stave the median lean and, for the page, the
// median, the 90th percentile and the worst of the windows' leans in
// degrees. Only windows sure
// of a lean count (sure >= 0.2: the profile at least a fifth sharper there
// than at the worst trial). Run it on a page and on the straightened page to
// compare; it needs no truth file, so it works on real photos. --windows
// prints every window too, with its lean less the fitted model's there.
// Reads BMP or any format the tool reads.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "pipeline/convert.hpp"
#include "field/field.hpp"
#include "read_any.hpp"
#include "staves/staves.hpp"

using namespace stavefix;

namespace {

constexpr double SURE = 0.2;

double degrees(double lean) { return std::atan(lean) * 180.0 / 3.141592653589793; }

/// Median of the values (the upper one of an even count); 0 for none.
double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const bool windows = argc == 3 && std::strcmp(argv[1], "--windows") == 0;
  if ((argc != 2 && !windows) || std::strcmp(argv[1], "--help") == 0) {
    std::fprintf(argc == 2 ? stdout : stderr, "usage: lean_report [--windows] page\n");
    return argc == 2 ? 0 : 1;
  }
  const char* path = argv[argc - 1];
  Page pg;
  Detection det;
  int W = 0, H = 0;
  std::vector<LeanSample> samples;
  if (read_any(path, pg, &W, &H) < 0) return 1;
  if (!size_planes(pg, W, H)) return 1;
  image_to_grey(pg, pg.threads);
  flatten_paper(pg, pg.zo, pg.threads);
  if (detect_staves(pg, det, pg.zo).ended()) return 1;
  thin_verticals(pg.zo, W, H, thin_reach(pg), thin_reach(pg), pg.threads);
  samples = stave_lean(pg, pg.zo);
  std::fputc('\n', stderr);
  std::vector<double> all;
  for (int i = 0; i < pg.stave_count; ++i) {
    const int s = pg.ord[i];
    std::vector<double> own;
    for (const LeanSample& l : samples)
      if (l.stave == s && l.weight >= SURE) own.push_back(degrees(l.lean));
    if (own.empty()) continue;
    std::printf("stave %d: windows %zu median lean %+.2f\n", i, own.size(), median(own));
    for (double d : own) all.push_back(std::fabs(d));
  }
  std::sort(all.begin(), all.end());
  const double p90 = all.empty() ? 0.0 : all[static_cast<std::size_t>(0.9 * (all.size() - 1))];
  std::vector<LeanSample> fitted = samples;
  const std::vector<LeanSample> ends = stave_ends_lean(pg, samples);
  fitted.insert(fitted.end(), ends.begin(), ends.end());
  for (const LeanSample& e : ends)
    std::printf("line through the staves' %s ends: lean %+.2f +- %.2f degrees (%.0f ends)\n",
                e.x < W / 2 ? "left" : "right", degrees(e.lean), degrees(e.error), e.weight);
  const LeanModel m = fit_lean(fitted, W, H);
  if (windows)
    for (const LeanSample& l : samples)
      std::printf("window of stave %d at %.0f, %.0f: lean %+.2f sure %.2f less the model %+.2f\n", l.stave, l.x, l.y,
                  degrees(l.lean), l.weight, degrees(l.lean - m.at(l.x, l.y)));
  if (m.level) std::printf("fitted lean: none that stands out from the windows' spread\n");
  if (m.found) {
    std::printf("fitted lean (degrees) %+.3f %+.3f X %+.3f Y %+.3f XY, rows %.0f-%.0f\n", degrees(m.a), degrees(m.b),
                degrees(m.c), degrees(m.d), m.ylo, m.yhi);
    int lo = 0, hi = -1;
    stave_range(pg, W, &lo, &hi);
    std::printf("fitted lean at the staves' corners: top %+.2f %+.2f bottom %+.2f %+.2f, worst %.2f degrees\n",
                degrees(m.at(lo, 0)), degrees(m.at(hi, 0)), degrees(m.at(lo, H - 1)), degrees(m.at(hi, H - 1)),
                degrees(worst_lean(m, lo, hi, H)));
  }
  std::printf("windows %zu: median |lean| %.2f p90 %.2f worst %.2f degrees\n", all.size(), median(all), p90,
              all.empty() ? 0.0 : all.back());
  return 0;
}
