// The whole run on an A4 page at 300 dpi (2480 x 3508), stage by stage: read,
// grey, detect, field, warp, write, and the total; peak memory as a counter.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bmp/bmp.hpp"
#include "driver/convert.hpp"
#include "driver/pipeline.hpp"
#include "core/page.hpp"
#include "field/field.hpp"
#include "pagegen/pagegen.hpp"
#include "staves/staves.hpp"
#include "warp/warp.hpp"

using namespace stavefix;

namespace {

const std::string in_path = "/tmp/stavefix_bench_a4.bmp";
const std::string out_path = "/tmp/stavefix_bench_a4_out.bmp";
int W = 0, H = 0;
Page pg;  // one record for the whole process, as in a run of the tool

/* page_file: a bent A4 page with clutter, written once per process. */
void page_file() {
  static bool done = false;
  if (done) return;
  pagegen::PageParams p;
  p.width = 2480;
  p.height = 3508;
  p.staves = 12;
  p.spacing = 24;
  p.thickness = 3;
  p.curl = 20;
  p.skew_deg = 0.6;
  p.spine = 8;
  p.wave = 3;
  p.blur = 0.8;
  p.noise = 6;
  p.seed = 7;
  pagegen::Page page = pagegen::make_page(p);
  if (!pagegen::write_page_bmp(page, in_path, 8)) std::abort();
  done = true;
}

/* load: reads the page and sizes the planes for it. */
void load() {
  page_file();
  if (read_bmp(in_path.c_str(), pg, &W, &H, 0) < 0) std::abort();
  if (!size_planes(pg, W, H)) std::abort();
}

double peak_mib() {
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss / 1024.0;
}

void BM_read(benchmark::State& st) {
  page_file();
  for (auto _ : st) benchmark::DoNotOptimize(read_bmp(in_path.c_str(), pg, &W, &H, 0));
}

void BM_grey(benchmark::State& st) {
  load();
  for (auto _ : st) image_to_grey(pg);
}

void BM_detect(benchmark::State& st) {
  load();
  image_to_grey(pg);
  for (auto _ : st) detect_staves(pg, pg.z);
  st.counters["staves"] = pg.nstv;
}

void BM_field(benchmark::State& st) {
  load();
  image_to_grey(pg);
  detect_staves(pg, pg.z);
  std::vector<double> saved(static_cast<std::size_t>(pg.nstv) * W);
  for (int s = 0; s < pg.nstv; s++)
    for (int x = 0; x < W; x++) saved[static_cast<std::size_t>(s) * W + x] = pg.yf[s][x];
  for (auto _ : st) {
    st.PauseTiming();
    for (int s = 0; s < pg.nstv; s++)
      for (int x = 0; x < W; x++) pg.yf[s][x] = saved[static_cast<std::size_t>(s) * W + x];
    st.ResumeTiming();
    int lo, hi;
    stave_range(pg, &lo, &hi);
    fill_stave_gaps(pg, lo, hi);
    build_zy(pg, lo, hi);
  }
}

void BM_warp(benchmark::State& st) {
  load();
  image_to_grey(pg);
  detect_staves(pg, pg.z);
  int lo, hi;
  stave_range(pg, &lo, &hi);
  fill_stave_gaps(pg, lo, hi);
  build_zy(pg, lo, hi);
  const WarpOptions opt{static_cast<int>(st.range(0)), false};
  for (auto _ : st) warp(pg.z, pg.zo, pg.zx, pg.zy, W, H, opt);
}

void BM_write(benchmark::State& st) {
  load();
  for (auto _ : st) benchmark::DoNotOptimize(write_bmp_8bit(out_path.c_str(), pg.image, W, H, 0));
  std::remove(out_path.c_str());
}

void BM_total(benchmark::State& st) {
  page_file();
  for (auto _ : st) {
    read_bmp(in_path.c_str(), pg, &W, &H, 0);
    if (!straighten_page(pg, W, H, Tilts{})) std::abort();
    write_bmp_8bit(out_path.c_str(), pg.image, W, H, 0);
  }
  std::remove(out_path.c_str());
  st.counters["peak_MiB"] = peak_mib();
}

}  // namespace

BENCHMARK(BM_read)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_grey)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_detect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_field)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_warp)->ArgName("threads")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_write)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_total)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // The stages' progress messages would drown the table.
  if (!std::freopen("/dev/null", "w", stderr)) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
