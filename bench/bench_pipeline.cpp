// The whole run on an A4 page at 300 dpi (2480 x 3508), stage by stage: read,
// grey, detect, field, warp, write, and the total; peak memory as a counter.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <string>

#include "bmp/bmp.hpp"
#include "driver/convert.hpp"
#include "driver/pipeline.hpp"
#include "core/store.hpp"
#include "field/field.hpp"
#include "pagegen/pagegen.hpp"
#include "staves/staves.hpp"
#include "warp/warp.hpp"

using namespace stavefix;

namespace {

const std::string in_path = "/tmp/stavefix_bench_a4.bmp";
const std::string out_path = "/tmp/stavefix_bench_a4_out.bmp";
int W = 0, H = 0;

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

void load() {
  page_file();
  if (read_bmp(in_path.c_str(), image, &W, &H, 0) < 0) std::abort();
}

double peak_mib() {
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss / 1024.0;
}

void BM_read(benchmark::State& st) {
  page_file();
  for (auto _ : st) benchmark::DoNotOptimize(read_bmp(in_path.c_str(), image, &W, &H, 0));
}

void BM_grey(benchmark::State& st) {
  load();
  for (auto _ : st) image_to_grey(W, H);
}

void BM_detect(benchmark::State& st) {
  load();
  image_to_grey(W, H);
  for (auto _ : st) detect_staves(z, W, H);
  st.counters["staves"] = nstv;
}

void BM_field(benchmark::State& st) {
  load();
  image_to_grey(W, H);
  detect_staves(z, W, H);
  static double saved[MAXSTV][LINEPIX];
  for (int s = 0; s < nstv; s++)
    for (int x = 0; x < W; x++) saved[s][x] = yf[s][x];
  for (auto _ : st) {
    st.PauseTiming();
    for (int s = 0; s < nstv; s++)
      for (int x = 0; x < W; x++) yf[s][x] = saved[s][x];
    st.ResumeTiming();
    int lo, hi;
    stave_range(nstv, W, &lo, &hi);
    fill_stave_gaps(nstv, ord, lo, hi, W);
    build_zy(nstv, lo, hi, W, H);
  }
}

void BM_warp(benchmark::State& st) {
  load();
  image_to_grey(W, H);
  detect_staves(z, W, H);
  int lo, hi;
  stave_range(nstv, W, &lo, &hi);
  fill_stave_gaps(nstv, ord, lo, hi, W);
  build_zy(nstv, lo, hi, W, H);
  const WarpOptions opt{static_cast<int>(st.range(0)), false};
  for (auto _ : st) warp(z, zo, zx, zy, W, H, opt);
}

void BM_write(benchmark::State& st) {
  load();
  for (auto _ : st) benchmark::DoNotOptimize(write_bmp_8bit(out_path.c_str(), image, W, H, 0));
  std::remove(out_path.c_str());
}

void BM_total(benchmark::State& st) {
  page_file();
  for (auto _ : st) {
    read_bmp(in_path.c_str(), image, &W, &H, 0);
    straighten_page(W, H, Tilts{});
    write_bmp_8bit(out_path.c_str(), image, W, H, 0);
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
