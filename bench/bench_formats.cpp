// Decode and encode time of one A4 page at 300 dpi (2480 x 3508, a generated
// page of music with scan noise) in every format, with the file size as a
// counter: BMP through read_bmp and write_bmp_8bit, PNG, TIFF (Deflate) and
// PDF (Flate) through the formats writers and readers, JPEG decoding.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "bmp/bmp.hpp"
#include "core/page.hpp"
#include "formats/page_source.hpp"
#include "formats/page_writer.hpp"
#include "pagegen/pagegen.hpp"

using namespace stavefix;

namespace {

const std::string dir = "/tmp/stavefix_bench_formats_";

/* page: the generated grey page, made once per process. */
const pagegen::Page& page() {
  static pagegen::Page pg = [] {
    pagegen::PageParams p;
    p.width = 2480;
    p.height = 3508;
    p.staves = 12;
    p.spacing = 24;
    p.thickness = 3;
    p.curl = 20;
    p.blur = 0.8;
    p.noise = 6;
    p.seed = 7;
    return pagegen::make_page(p);
  }();
  return pg;
}

GreyPage grey_page() {
  const pagegen::Page& p = page();
  return GreyPage{p.grey.data(), p.width, p.height, static_cast<std::size_t>(p.width), 300.0};
}

std::string file(const char* ext) { return dir + ext; }

/* write: one page through the writer of the name's format. */
void write(const std::string& name) {
  auto w = make_page_writer(output_format(name), name);
  if (!w->add_page(grey_page()) || !w->commit()) std::abort();
}

/* write_jpeg: quality 90 baseline, as a scanner might store a page. */
void write_jpeg(const std::string& name) {
  const pagegen::Page& p = page();
  std::FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) std::abort();
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = p.width;
  c.image_height = p.height;
  c.input_components = 1;
  c.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = const_cast<JSAMPROW>(p.grey.data() + static_cast<std::size_t>(c.next_scanline) * p.width);
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::fclose(f);
}

void BM_encode(benchmark::State& st, const char* ext) {
  const std::string name = file(ext);
  for (auto _ : st) write(name);
  st.counters["KiB"] = static_cast<double>(std::filesystem::file_size(name)) / 1024.0;
}

void BM_decode(benchmark::State& st, const char* ext) {
  const std::string name = file(ext);
  if (std::string(ext) == ".jpg")
    write_jpeg(name);
  else
    write(name);
  for (auto _ : st) {
    auto src = open_pages(name.c_str(), ReadOptions{});
    DecodedPage p;
    if (!src || !src->decode(0, &p)) std::abort();
    benchmark::DoNotOptimize(p.bgr.data());
  }
  st.counters["KiB"] = static_cast<double>(std::filesystem::file_size(name)) / 1024.0;
}

/* The BMP reference: the tool's own reader and writer on the pixel buffer. */
void BM_bmp_read(benchmark::State& st) {
  const std::string name = file(".bmp");
  write(name);
  int W = 0, H = 0;
  std::FILE* quiet = std::freopen("/dev/null", "w", stderr);
  Page pg;
  for (auto _ : st) benchmark::DoNotOptimize(read_bmp(name.c_str(), pg, &W, &H, 0));
  (void)quiet;
}

void BM_bmp_write(benchmark::State& st) {
  const pagegen::Page& p = page();
  stavefix::Page pg;
  size_pixels(pg, p.width, p.height);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      unsigned char* q = pg.image[y] + 3 * x;
      q[0] = q[1] = q[2] = p.grey[static_cast<std::size_t>(y) * p.width + x];
    }
  const std::string name = file("_w.bmp");
  std::FILE* quiet = std::freopen("/dev/null", "w", stderr);
  for (auto _ : st) benchmark::DoNotOptimize(write_bmp_8bit(name.c_str(), pg.image, p.width, p.height, 0));
  (void)quiet;
}

}  // namespace

BENCHMARK(BM_bmp_read)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_bmp_write)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_encode, png, ".png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_encode, tiff, ".tif")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_encode, pdf, ".pdf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_decode, png, ".png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_decode, tiff, ".tif")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_decode, jpeg, ".jpg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_decode, pdf, ".pdf")->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
