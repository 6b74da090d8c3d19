// A run of many pages, whole: six bent A4 pages (300 dpi) in one grey TIFF
// straightened into one PDF, into numbered PNG files and into a TIFF. With
// one thread the pages go one at a time; with two, the next page is decoded
// and the one before it encoded while a page is straightened. Progress lines
// go to /dev/null.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "run_quiet.hpp"
#include "codec/page_writer.hpp"
#include "pagegen/pagegen.hpp"

using namespace stavefix;

namespace {

const std::string in_path = "/tmp/stavefix_bench_pages.tif";

/* pages_file: the six pages, written once. */
const std::string& pages_file() {
  static const bool made = [] {
    auto w = make_page_writer(OutFormat::tiff, in_path);
    for (int k = 0; k < 6; ++k) {
      pagegen::PageParams p;
      p.width = 2480;
      p.height = 3508;
      p.spacing = 24;
      p.thickness = 3;
      p.curl = 10 + 2 * k;
      p.seed = static_cast<std::uint32_t>(k + 1);
      const pagegen::Page page = pagegen::make_page(p);
      if (!w->add_page(GreyPage{page.grey.data(), p.width, p.height, static_cast<std::size_t>(p.width), 300}))
        return false;
    }
    return w->commit();
  }();
  if (!made) std::fprintf(stderr, "cannot write %s\n", in_path.c_str());
  return in_path;
}

void pages_into(benchmark::State& state, const char* output) {
  const std::string& in = pages_file();
  const std::string threads = std::to_string(state.range(0));
  for (auto _ : state)
    if (run_quiet({"stavefix", "--threads", threads, in, output}) != 0) state.SkipWithError("run failed");
  state.counters["s_per_page"] = benchmark::Counter(6.0 * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_pages_to_pdf(benchmark::State& state) { pages_into(state, "/tmp/stavefix_bench_pages_out.pdf"); }
void BM_pages_to_png(benchmark::State& state) { pages_into(state, "/tmp/stavefix_bench_pages_out.png"); }
void BM_pages_to_tiff(benchmark::State& state) { pages_into(state, "/tmp/stavefix_bench_pages_out.tif"); }

}  // namespace

BENCHMARK(BM_pages_to_pdf)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_pages_to_png)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_pages_to_tiff)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
