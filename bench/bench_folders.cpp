// Many pages on one machine: eight bent pages (A4 at 150 dpi) as numbered PNG
// files, straightened as a numbered series (page01 out) and as a folder
// (-o OUTDIR folder, a fresh output folder each time), and the folder's
// second run, which finds every page done and writes nothing. Pages per
// second as the counter; progress lines go to /dev/null.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "run_quiet.hpp"
#include "codec/page_writer.hpp"
#include "pagegen/pagegen.hpp"

using namespace stavefix;
namespace fs = std::filesystem;

namespace {

const fs::path root = "/tmp/stavefix_bench_folders";
constexpr int kPages = 8;

/* pages_folder: the pages in root/in as page01.png ... page08.png, written once. */
const fs::path& pages_folder() {
  static const fs::path in = [] {
    const fs::path d = root / "in";
    fs::remove_all(root);
    fs::create_directories(d);
    for (int k = 0; k < kPages; ++k) {
      pagegen::PageParams p;
      p.width = 1240;
      p.height = 1754;
      p.spacing = 12;
      p.thickness = 2;
      p.curl = 6 + k;
      p.seed = static_cast<std::uint32_t>(k + 1);
      const pagegen::Page page = pagegen::make_page(p);
      char name[32];
      std::snprintf(name, sizeof name, "page%02d.png", k + 1);
      auto w = make_page_writer(OutFormat::png, (d / name).string());
      if (!w->add_page(GreyPage{page.grey.data(), p.width, p.height, static_cast<std::size_t>(p.width), 150}) ||
          !w->commit())
        std::fprintf(stderr, "cannot write %s\n", name);
    }
    return d;
  }();
  return in;
}

void pages_per_second(benchmark::State& state) {
  state.counters["pages_per_s"] =
      benchmark::Counter(kPages * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_numbered_series(benchmark::State& state) {
  const std::string in = (pages_folder() / "page01").string();
  const std::string out = (root / "series" / "out.png").string();
  fs::create_directories(root / "series");
  for (auto _ : state)
    if (run_quiet({"stavefix", "--threads", std::to_string(state.range(0)), in, out}) != 0)
      state.SkipWithError("run failed");
  pages_per_second(state);
}

void BM_folder(benchmark::State& state) {
  const std::string in = pages_folder().string();
  const fs::path out = root / "folder";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(out);
    state.ResumeTiming();
    if (run_quiet({"stavefix", "--threads", std::to_string(state.range(0)), "-o", out.string(), in}) != 0)
      state.SkipWithError("run failed");
  }
  pages_per_second(state);
}

// Every page done before: the inputs and outputs looked at, nothing read.
void BM_folder_again(benchmark::State& state) {
  const std::string in = pages_folder().string();
  const std::string out = (root / "again").string();
  if (run_quiet({"stavefix", "-o", out, in}) != 0) state.SkipWithError("first run failed");
  for (auto _ : state)
    if (run_quiet({"stavefix", "-o", out, in}) != 0) state.SkipWithError("run failed");
  pages_per_second(state);
}

}  // namespace

BENCHMARK(BM_numbered_series)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_folder)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_folder_again)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
