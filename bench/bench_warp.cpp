// Benchmark of the warp on an A4 page at 300 dpi (2480 x 3508) with a smooth
// vertical field of up to about 25 px, as a bent scan produces, and with a
// tilt; on one and two threads, and (bent page) with the level form and its
// best column kernels, its SSE2 ones, the level form one pixel at a time, or
// every row forced into the general form.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "core/page.hpp"
#include "warp/warp.hpp"

namespace {

using namespace stavefix;

constexpr int kW = 2480, kH = 3508;

/// The page record that holds the four planes, sized once.
Page& planes() {
  static Page pg;
  static const bool sized = size_planes(pg, kW, kH);
  if (!sized) std::abort();
  return pg;
}

/// A page of grey stripes and dots, zx = 0 and a smooth bow-and-wave zy.
void make_page() {
  const PlaneRows z = planes().z, zx = planes().zx, zy = planes().zy;
  const double pi = 3.14159265358979323846;
  std::uint32_t s = 12345;
  for (int r = 0; r < kH; ++r) {
    for (int k = 0; k < kW; ++k) {
      s = s * 1664525u + 1013904223u;
      const bool line = (r % 40) < 3;
      z[r][k] = line ? 255.0f : static_cast<float>((s >> 24) % 16);
      zx[r][k] = 0;
      const double u = (k - kW / 2.0) / (kW / 2.0), v = static_cast<double>(r) / kH;
      zy[r][k] = static_cast<float>(20 * u * u * (0.5 + 0.5 * std::cos(pi * v)) +
                                    5 * std::sin(2 * pi * (u + v)));
    }
  }
}

/// Arguments: threads, 1 to force the general form, and the level form's
/// column kernels: 0 the best the machine has, 1 SSE2, 2 none (one pixel at a
/// time).
void BM_WarpA4(benchmark::State& state) {
  make_page();
  const Page& pg = planes();
  const Vectors kernels[] = {Vectors::best, Vectors::sse2, Vectors::none};
  const WarpOptions opt{static_cast<int>(state.range(0)), state.range(1) != 0,
                        kernels[state.range(2)]};
  for (auto _ : state) {
    warp(pg.z, pg.zo, pg.zx, pg.zy, kW, kH, opt);
    benchmark::DoNotOptimize(pg.zo[kH / 2][kW / 2]);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kW) * kH);
}
BENCHMARK(BM_WarpA4)
    ->ArgNames({"threads", "general", "kernels"})
    ->Args({1, 0, 0})
    ->Args({2, 0, 0})
    ->Args({1, 0, 1})
    ->Args({1, 0, 2})
    ->Args({2, 0, 2})
    ->Args({1, 1, 0})
    ->Args({2, 1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

/// The same page with its columns sheared as a tilt of 1% on the left and -0.5%
/// on the right does: zx varies along every row and column.
void BM_WarpA4Tilted(benchmark::State& state) {
  make_page();
  const Page& pg = planes();
  const double w1 = kW - 1, h1 = kH - 1;
  for (int r = 0; r < kH; ++r) {
    const double L = (h1 - r) * 0.01 * w1 / h1, R = ((h1 - r) * w1 + r * 0.995 * w1) / h1;
    for (int k = 0; k < kW; ++k) pg.zx[r][k] = static_cast<float>(((w1 - k) * L + k * (R - w1)) / w1);
  }
  const WarpOptions opt{static_cast<int>(state.range(0)), false};
  for (auto _ : state) {
    warp(pg.z, pg.zo, pg.zx, pg.zy, kW, kH, opt);
    benchmark::DoNotOptimize(pg.zo[kH / 2][kW / 2]);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kW) * kH);
}
BENCHMARK(BM_WarpA4Tilted)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
