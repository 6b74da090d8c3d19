// Decode and encode time of one A4 page at 300 dpi (2480 x 3508, a generated
// page of music with scan noise) in every format, with the file size as a
// counter: BMP through read_bmp and write_bmp_8bit; PNG, TIFF, JPEG and PDF
// through the formats writers (fast and best compression, PNG and PDF on
// every core and on one thread, the page cut to black and white as a
// bilevel page, PDF pages kept as JPEG) and readers (a PDF page read from
// its image, labelled "image", or rendered).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bmp/bmp.hpp"
#include "core/page.hpp"
#include "codec/page_source.hpp"
#include "codec/page_writer.hpp"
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

/* bilevel_page: the generated page cut at half grey, marked bilevel. */
GreyPage bilevel_page() {
  static const std::vector<unsigned char> bw = [] {
    std::vector<unsigned char> v = page().grey;
    for (unsigned char& c : v) c = c < 128 ? 0 : 255;
    return v;
  }();
  const pagegen::Page& p = page();
  return GreyPage{bw.data(), p.width, p.height, static_cast<std::size_t>(p.width), 300.0, true};
}

// One way of writing the page: the file's extension, the writer's options
// and whether the page is the bilevel one; threads for the PNG and PDF
// compression (0: every core; the bytes are the same for any count).
struct Way {
  const char* ext;
  bool best;
  bool jpeg_pages;
  bool bilevel;
  int threads = 0;
};

/* write: one page through the writer of the name's format. */
void write(const std::string& name, const Way& way) {
  WriteOptions o;
  o.compress_best = way.best;
  o.jpeg_pages = way.jpeg_pages;
  o.threads = way.threads;
  auto w = make_page_writer(output_format(name), name, o);
  if (!w->add_page(way.bilevel ? bilevel_page() : grey_page()) || !w->commit()) std::abort();
}

std::string name_of(const Way& way) {
  return file(way.best ? "_best" : way.jpeg_pages ? "_jpeg" : way.bilevel ? "_bw" : "") + way.ext;
}

void BM_encode(benchmark::State& st, Way way) {
  const std::string name = name_of(way);
  write(name, way);  // the page is made on first use, not in the timing
  for (auto _ : st) write(name, way);
  st.counters["KiB"] = static_cast<double>(std::filesystem::file_size(name)) / 1024.0;
}

/* BM_decode: the reader of the file's format; pdf_dpi other than the
   scan's (290 for 300) makes the PDF reader render the page (at 0.93 times
   the pixels) rather than read its image. */
void BM_decode(benchmark::State& st, Way way, double pdf_dpi) {
  const std::string name = name_of(way);
  write(name, way);
  ReadOptions o;
  o.pdf_dpi = pdf_dpi;
  const char* how = "";
  for (auto _ : st) {
    auto src = open_pages(name.c_str(), o);
    DecodedPage p;
    if (!src || !src->decode(0, &p)) std::abort();
    how = p.how;
    benchmark::DoNotOptimize(p.bgr.data());
  }
  st.counters["KiB"] = static_cast<double>(std::filesystem::file_size(name)) / 1024.0;
  if (how != nullptr) st.SetLabel(how);
}

/* The BMP reference: the tool's own reader and writer on the pixel buffer. */
void BM_bmp_read(benchmark::State& st) {
  const std::string name = file(".bmp");
  write(name, Way{".bmp", false, false, false});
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
BENCHMARK_CAPTURE(BM_encode, png, Way{".png", false, false, false})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_encode, png_1thread, Way{".png", false, false, false, 1})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_encode, png_best, Way{".png", true, false, false})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_encode, png_bilevel, Way{".png", false, false, true})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_encode, tiff, Way{".tif", false, false, false})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_encode, tiff_best, Way{".tif", true, false, false})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_encode, tiff_bilevel, Way{".tif", false, false, true})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_encode, jpeg, Way{".jpg", false, false, false})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_encode, pdf, Way{".pdf", false, false, false})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_encode, pdf_1thread, Way{".pdf", false, false, false, 1})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_encode, pdf_best, Way{".pdf", true, false, false})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_encode, pdf_jpeg, Way{".pdf", false, true, false})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_encode, pdf_bilevel, Way{".pdf", false, false, true})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_decode, png, Way{".png", false, false, false}, 0.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_decode, tiff, Way{".tif", false, false, false}, 0.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_decode, tiff_bilevel, Way{".tif", false, false, true}, 0.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_decode, jpeg, Way{".jpg", false, false, false}, 0.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_decode, pdf, Way{".pdf", false, false, false}, 0.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_decode, pdf_rendered, Way{".pdf", false, false, false}, 290.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_decode, pdf_jpeg, Way{".pdf", false, true, false}, 0.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_decode, pdf_jpeg_rendered, Way{".pdf", false, true, false}, 290.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_decode, pdf_bilevel, Way{".pdf", false, false, true}, 0.0)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
