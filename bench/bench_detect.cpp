// Benchmark of stave detection on a bent, cluttered A4 page at 300 dpi
// (2480 x 3508) made by the page generator.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "pipeline/convert.hpp"
#include "core/page.hpp"
#include "pagegen/pagegen.hpp"
#include "staves/staves.hpp"
#include "staves/tracker.hpp"

namespace {

using namespace stavefix;

/// Whole detection of one page: seeding, tracking, fitting and finishing.
void BM_DetectA4At300dpi(benchmark::State& state) {
  pagegen::PageParams p;
  p.width = 2480;
  p.height = 3508;
  p.staves = 12;
  p.spacing = 24.0;
  p.thickness = 3.0;
  p.curl = 25.0;
  p.skew_deg = 1.0;
  p.gaps = true;
  p.noise = 8.0;
  const pagegen::Page page = pagegen::make_page(p);
  Page pg;
  Detection det;
  if (!size_pixels(pg, page.width, page.height) || !size_planes(pg, page.width, page.height))
    std::abort();
  pagegen::page_to_image(page, pg.image);
  image_to_grey(pg, pg.threads);
  for (auto _ : state) {
    reset_tracker(det);
    detect_staves(pg, det, pg.z);
    benchmark::DoNotOptimize(pg.stave_count);
  }
  state.counters["staves"] = pg.stave_count;
}
BENCHMARK(BM_DetectA4At300dpi)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
