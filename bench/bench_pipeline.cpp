// The whole run on a bent A4 page, stage by stage: read, grey, flatten,
// detect, field, warp, grey back to pixels, write (pixels, as other formats
// take them, and the plane, as BMP output takes it), and the total (peak memory
// as a counter). Arguments: dots per inch (300: 2480 x 3508, 600: 4960 x
// 7016) and threads (the page record's `threads`). detect_texture times
// detection on an A4 page of texture without any stave (wood grain and
// hatching), to compare with detect on a page of music.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bmp/bmp.hpp"
#include "core/page.hpp"
#include "pipeline/convert.hpp"
#include "pipeline/pipeline.hpp"
#include "field/field.hpp"
#include "pagegen/pagegen.hpp"
#include "staves/staves.hpp"
#include "staves/tracker.hpp"
#include "warp/warp.hpp"

using namespace stavefix;

namespace {

int W = 0, H = 0;
Page pg;  // one record for the whole process, as in a run of the tool
Detection det;  // detection's scratch, the same

std::string in_path(int dpi) { return "/tmp/stavefix_bench_a4_" + std::to_string(dpi) + ".bmp"; }
std::string texture_path(int dpi) { return "/tmp/stavefix_bench_texture_" + std::to_string(dpi) + ".bmp"; }
const std::string out_path = "/tmp/stavefix_bench_a4_out.bmp";

/* page_file: a bent A4 page with clutter at 300 or 600 dpi, written once. */
const std::string& page_file(int dpi) {
  static std::string done[2];
  std::string& d = done[dpi == 600];
  if (!d.empty()) return d;
  const int k = dpi == 600 ? 2 : 1;
  pagegen::PageParams p;
  p.width = 2480 * k;
  p.height = 3508 * k;
  p.staves = 12;
  p.spacing = 24 * k;
  p.thickness = 3 * k;
  p.curl = 20 * k;
  p.skew_deg = 0.6;
  p.spine = 8 * k;
  p.wave = 3 * k;
  p.blur = 0.8 * k;
  p.noise = 6;
  p.seed = 7;
  pagegen::Page page = pagegen::make_page(p);
  d = in_path(dpi);
  if (!pagegen::write_page_bmp(page, d, 8)) std::abort();
  return d;
}

/* texture_file: an A4 page with no stave: dark wavy grain lines a few rows
   apart (runs of nearly even spacing, as in wood or a fabric) crossed by
   patches of fine hatching, on grey noisy paper; written once. */
const std::string& texture_file(int dpi) {
  static std::string done[2];
  std::string& d = done[dpi == 600];
  if (!d.empty()) return d;
  const int k = dpi == 600 ? 2 : 1;
  pagegen::Page page;
  page.width = 2480 * k;
  page.height = 3508 * k;
  page.grey.assign(static_cast<std::size_t>(page.width) * page.height, 0);
  unsigned s = 99;
  auto rnd = [&s]() {
    s = s * 1664525u + 1013904223u;
    return (s >> 8) / 16777216.0;
  };
  // Grain: line centres down the page with spacings that drift slowly.
  std::vector<double> base, amp, wave, phase;
  double gap = 14.0 * k;
  for (double y = 0; y < page.height; y += gap) {
    base.push_back(y);
    amp.push_back((3 + 9 * rnd()) * k);
    wave.push_back((300 + 900 * rnd()) * k);
    phase.push_back(6.283 * rnd());
    gap = std::clamp(gap + (rnd() - 0.5) * 4 * k, 8.0 * k, 30.0 * k);
  }
  for (int y = 0; y < page.height; ++y) {
    for (int x = 0; x < page.width; ++x) {
      double ink = 0.0;
      // The grain line nearest this pixel.
      const std::size_t i = static_cast<std::size_t>(
          std::lower_bound(base.begin(), base.end(), static_cast<double>(y)) - base.begin());
      for (std::size_t j = i > 2 ? i - 2 : 0; j < base.size() && j < i + 2; ++j) {
        const double c = base[j] + amp[j] * std::sin(x / wave[j] * 6.283 + phase[j]);
        const double dist = std::fabs(y - c);
        if (dist < 1.5 * k) ink = std::max(ink, 0.8);
      }
      // Hatching: diagonal strokes in every other block of 300 px.
      if (((x / (300 * k)) + (y / (300 * k))) % 2 == 0 && (x + 2 * y) % (11 * k) < k) ink = 0.9;
      const double grey = 200.0 - 180.0 * ink + 20.0 * (rnd() - 0.5);
      page.grey[static_cast<std::size_t>(y) * page.width + x] =
          static_cast<std::uint8_t>(std::clamp(grey, 0.0, 255.0));
    }
  }
  d = texture_path(dpi);
  if (!pagegen::write_page_bmp(page, d, 8)) std::abort();
  return d;
}

/* load: reads a page into the record with the benchmark's thread count. */
void load(const std::string& path, int threads) {
  pg.threads = threads;
  if (read_bmp(path.c_str(), pg, &W, &H, 0) < 0) std::abort();
  if (!size_planes(pg, W, H)) std::abort();
}

double peak_mib() {
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss / 1024.0;
}

/* The stages before the field, as the pipeline runs them. */
void detect_page() {
  image_to_grey(pg, pg.threads);
  flatten_paper(pg, pg.zo, pg.threads);
  reset_tracker(det);
  detect_staves(pg, det, pg.zo);
}

void BM_read(benchmark::State& st) {
  const std::string& f = page_file(st.range(0));
  pg.threads = st.range(1);
  for (auto _ : st) benchmark::DoNotOptimize(read_bmp(f.c_str(), pg, &W, &H, 0));
}

void BM_grey(benchmark::State& st) {
  load(page_file(st.range(0)), st.range(1));
  for (auto _ : st) image_to_grey(pg, pg.threads);
}

void BM_flatten(benchmark::State& st) {
  load(page_file(st.range(0)), st.range(1));
  image_to_grey(pg, pg.threads);
  for (auto _ : st) flatten_paper(pg, pg.zo, pg.threads);
}

void BM_detect(benchmark::State& st) {
  load(page_file(st.range(0)), st.range(1));
  image_to_grey(pg, pg.threads);
  flatten_paper(pg, pg.zo, pg.threads);
  for (auto _ : st) {
    reset_tracker(det);
    detect_staves(pg, det, pg.zo);
  }
  st.counters["staves"] = pg.stave_count;
}

void BM_detect_texture(benchmark::State& st) {
  load(texture_file(st.range(0)), st.range(1));
  image_to_grey(pg, pg.threads);
  flatten_paper(pg, pg.zo, pg.threads);
  for (auto _ : st) {
    reset_tracker(det);
    detect_staves(pg, det, pg.zo);
  }
  st.counters["staves"] = pg.stave_count;
  st.counters["rejected"] = det.nrejected;
}

void BM_field(benchmark::State& st) {
  load(page_file(st.range(0)), st.range(1));
  detect_page();
  std::vector<double> saved(static_cast<std::size_t>(pg.stave_count) * W);
  for (int s = 0; s < pg.stave_count; s++)
    for (int x = 0; x < W; x++) saved[static_cast<std::size_t>(s) * W + x] = pg.smooth_centre[s][x];
  for (auto _ : st) {
    st.PauseTiming();
    for (int s = 0; s < pg.stave_count; s++)
      for (int x = 0; x < W; x++) pg.smooth_centre[s][x] = saved[static_cast<std::size_t>(s) * W + x];
    st.ResumeTiming();
    int lo, hi;
    stave_range(pg, pg.W, &lo, &hi);
    fill_stave_gaps(pg, pg.W, lo, hi);
    build_zy(pg, pg, pg.threads, lo, hi);
  }
}

void BM_warp(benchmark::State& st) {
  load(page_file(st.range(0)), st.range(1));
  detect_page();
  int lo, hi;
  stave_range(pg, pg.W, &lo, &hi);
  fill_stave_gaps(pg, pg.W, lo, hi);
  build_zy(pg, pg, pg.threads, lo, hi);
  const WarpOptions opt{pg.threads, false};
  for (auto _ : st) warp(pg.z, pg.zo, pg.zx, pg.zy, W, H, opt);
}

void BM_to_pixels(benchmark::State& st) {
  load(page_file(st.range(0)), st.range(1));
  image_to_grey(pg, pg.threads);
  flatten_paper(pg, pg.zo, pg.threads);
  for (auto _ : st) grey_to_image(pg, pg.threads);
}

void BM_write(benchmark::State& st) {
  load(page_file(st.range(0)), st.range(1));
  for (auto _ : st) benchmark::DoNotOptimize(write_bmp_8bit(out_path.c_str(), pg.image, W, H, 0));
  std::remove(out_path.c_str());
}

/* The BMP output of the tool: the grey file straight from the plane. */
void BM_write_plane(benchmark::State& st) {
  load(page_file(st.range(0)), st.range(1));
  image_to_grey(pg, pg.threads);
  flatten_paper(pg, pg.zo, pg.threads);
  for (auto _ : st) benchmark::DoNotOptimize(write_bmp_plane(out_path.c_str(), pg.zo, W, H));
  std::remove(out_path.c_str());
}

/* A run of the tool with BMP output: read, the stages, the plane written. */
void BM_total(benchmark::State& st) {
  const std::string& f = page_file(st.range(0));
  pg.threads = st.range(1);
  for (auto _ : st) {
    read_bmp(f.c_str(), pg, &W, &H, 0);
    if (straighten_planes(pg, det, W, H, Tilts{}).run != PageRun::done) std::abort();
    write_bmp_plane(out_path.c_str(), pg.zo, W, H);
  }
  std::remove(out_path.c_str());
  st.counters["peak_MiB"] = peak_mib();
}

/* dpi 300 and 600, 1 and 2 threads. CPU is the whole process's (every
   thread's) time, Time the wall clock; on a shared machine CPU time is the
   steadier of the two. */
void sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"dpi", "threads"});
  for (int dpi : {300, 600})
    for (int t : {1, 2}) b->Args({dpi, t});
  b->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
}

}  // namespace

BENCHMARK(BM_read)->Apply(sizes);
BENCHMARK(BM_grey)->Apply(sizes);
BENCHMARK(BM_flatten)->Apply(sizes);
BENCHMARK(BM_detect)->Apply(sizes);
BENCHMARK(BM_detect_texture)->Apply(sizes);
BENCHMARK(BM_field)->Apply(sizes);
BENCHMARK(BM_warp)->Apply(sizes);
BENCHMARK(BM_to_pixels)->Apply(sizes);
BENCHMARK(BM_write)->Apply(sizes);
BENCHMARK(BM_write_plane)->Apply(sizes);
BENCHMARK(BM_total)->Apply(sizes);

int main(int argc, char** argv) {
  // The stages' progress messages would drown the table.
  if (!std::freopen("/dev/null", "w", stderr)) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
