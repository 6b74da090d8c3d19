// The writers' options and one-bit pages, read back by the codec libraries
// themselves: PNG fast and best give the same pixels (libpng), bilevel pages
// are 1-bit PNG and G4 TIFF (libpng, libtiff), and JPEG output is a JFIF
// file at the asked quality with the resolution in its density (libjpeg).
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "codec/page_source.hpp"
#include "codec/page_writer.hpp"
#include "make_files.hpp"

using namespace stavefix;

namespace {

// A grey page whose rows are stride bytes apart (the pad must not show).
struct Picture {
  int width, height;
  std::size_t stride;
  std::vector<unsigned char> px;
  Picture(int w, int h) : width(w), height(h), stride(w + 3), px(stride * h, 200) {}
  GreyPage page(double dpi = 0, bool bilevel = false) const {
    return GreyPage{px.data(), width, height, stride, dpi, bilevel};
  }
  unsigned char& at(int x, int y) { return px[y * stride + x]; }
  unsigned char at(int x, int y) const { return px[y * stride + x]; }
};

/* every_value: all 256 grey values, in an order no filter predicts well. */
Picture every_value(int w, int h) {
  Picture p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.at(x, y) = static_cast<unsigned char>((x * 29 + y * 53 + x * y * 7) % 256);
  return p;
}

/* scan_like: a page of paper with staff-like lines, with noise (as a
   photographed page) or without (a clean page of long repeats). */
Picture scan_like(int w, int h, bool noisy = true) {
  Picture p(w, h);
  unsigned seed = 12345;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 1103515245u + 12345u;
      const int noise = noisy ? static_cast<int>((seed >> 16) % 7) - 3 : 0;
      const bool line = (y % 12) < 2 && (x / 40) % 5 != 0;
      p.at(x, y) = static_cast<unsigned char>(line ? 20 + noise + 3 : 235 + noise - x / 64);
    }
  return p;
}

/* black_white: black and white, with greys either side of the threshold
   (127 counts as black, 128 as white) and a width no multiple of 8. */
Picture black_white(int w, int h) {
  Picture p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int v = (x * 7 + y * 3) % 11;
      p.at(x, y) = static_cast<unsigned char>(v < 4 ? 0 : v < 6 ? 127 : v < 8 ? 128 : 255);
    }
  return p;
}

unsigned char thresholded(unsigned char v) { return v < 128 ? 0 : 255; }

/* read_png: pixels as 8-bit grey by libpng's simplified API, with depth. */
std::vector<unsigned char> read_png(const std::string& path, int* w, int* h, int* depth) {
  const std::vector<unsigned char> bytes = testfiles::read_bytes(path);
  *depth = bytes.size() > 24 ? bytes[24] : 0;  // IHDR's bit depth
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  EXPECT_TRUE(png_image_begin_read_from_file(&img, path.c_str()));
  img.format = PNG_FORMAT_GRAY;
  std::vector<unsigned char> px(PNG_IMAGE_SIZE(img));
  EXPECT_TRUE(png_image_finish_read(&img, nullptr, px.data(), 0, nullptr));
  *w = static_cast<int>(img.width);
  *h = static_cast<int>(img.height);
  return px;
}

std::string write_one(const std::string& path, const GreyPage& page, const WriteOptions& o) {
  auto w = make_page_writer(output_format(path), path, o);
  EXPECT_NE(w, nullptr);
  EXPECT_TRUE(w->add_page(page));
  EXPECT_TRUE(w->commit());
  return path;
}

using Options = testfiles::TempDir;

}  // namespace

TEST_F(Options, PngFastAndBestKeepEveryPixel) {
  struct Case {
    const char* name;
    Picture pic;
  } cases[] = {{"every value", every_value(97, 61)}, {"scan", scan_like(320, 200)}};
  for (const Case& c : cases)
    for (bool best : {false, true}) {
      WriteOptions o;
      o.compress_best = best;
      const std::string out = write_one(path("p.png"), c.pic.page(300), o);
      int w = 0, h = 0, depth = 0;
      const auto back = read_png(out, &w, &h, &depth);
      ASSERT_EQ(w, c.pic.width);
      ASSERT_EQ(h, c.pic.height);
      EXPECT_EQ(depth, 8);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          ASSERT_EQ(back[y * w + x], c.pic.at(x, y)) << c.name << (best ? " best " : " fast ") << x << "," << y;
    }
}

TEST_F(Options, BestIsNeverLargerAndSmallerOnCleanPages) {
  // PNG and the PDF's Flate pages: best keeps the smaller of run-length and
  // level-9 matching, so it ties fast on noise and wins on long repeats.
  for (const char* ext : {".png", ".pdf"})
    for (bool noisy : {true, false}) {
      const Picture pic = scan_like(640, 400, noisy);
      WriteOptions fast, best;
      best.compress_best = true;
      const auto f = testfiles::read_bytes(write_one(path(std::string("fast") + ext), pic.page(), fast));
      const auto b = testfiles::read_bytes(write_one(path(std::string("best") + ext), pic.page(), best));
      if (noisy)
        EXPECT_LE(b.size(), f.size()) << ext;
      else
        EXPECT_LT(b.size() * 10, f.size() * 9) << ext << ": at least 10 % smaller";
    }
}

TEST_F(Options, BilevelPngIsOneBit) {
  for (int width : {1, 8, 13, 64, 77}) {
    const Picture pic = black_white(width, 9);
    for (bool best : {false, true}) {
      WriteOptions o;
      o.compress_best = best;
      const std::string out = write_one(path("bw.png"), pic.page(600, true), o);
      int w = 0, h = 0, depth = 0;
      const auto back = read_png(out, &w, &h, &depth);
      EXPECT_EQ(depth, 1) << width;
      ASSERT_EQ(w, width);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(back[y * w + x], thresholded(pic.at(x, y))) << width << ": " << x << "," << y;
    }
  }
}

TEST_F(Options, BilevelTiffIsGroup4AmongGreyPages) {
  const Picture grey = every_value(30, 20), bw = black_white(45, 33);
  const std::string out = path("mixed.tif");
  auto w = make_page_writer(OutFormat::tiff, out);
  ASSERT_TRUE(w->add_page(grey.page(300)));
  ASSERT_TRUE(w->add_page(bw.page(300, true)));
  ASSERT_TRUE(w->commit());

  TIFF* t = TIFFOpen(out.c_str(), "r");
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(TIFFNumberOfDirectories(t), 2u);
  const Picture* pics[2] = {&grey, &bw};
  for (int k = 0; k < 2; ++k) {
    ASSERT_TRUE(TIFFSetDirectory(t, k));
    std::uint16_t bits = 0, comp = 0;
    TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(t, TIFFTAG_COMPRESSION, &comp);
    EXPECT_EQ(bits, k == 0 ? 8 : 1);
    EXPECT_EQ(comp, k == 0 ? COMPRESSION_ADOBE_DEFLATE : COMPRESSION_CCITTFAX4);
    const Picture& p = *pics[k];
    std::vector<std::uint32_t> rgba(static_cast<std::size_t>(p.width) * p.height);
    ASSERT_TRUE(TIFFReadRGBAImageOriented(t, p.width, p.height, rgba.data(), ORIENTATION_TOPLEFT, 0));
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        const unsigned char want = k == 0 ? p.at(x, y) : thresholded(p.at(x, y));
        ASSERT_EQ(TIFFGetR(rgba[y * p.width + x]), want) << k << ": " << x << "," << y;
      }
  }
  TIFFClose(t);
}

TEST_F(Options, TiffFastAndBestKeepEveryPixel) {
  const Picture pic = every_value(50, 40);
  for (bool best : {false, true}) {
    WriteOptions o;
    o.compress_best = best;
    const std::string out = write_one(path("p.tif"), pic.page(), o);
    TIFF* t = TIFFOpen(out.c_str(), "r");
    ASSERT_NE(t, nullptr);
    std::vector<unsigned char> row(TIFFScanlineSize(t));
    for (int y = 0; y < pic.height; ++y) {
      ASSERT_EQ(TIFFReadScanline(t, row.data(), y, 0), 1);
      for (int x = 0; x < pic.width; ++x) ASSERT_EQ(row[x], pic.at(x, y)) << best << ": " << x << "," << y;
    }
    TIFFClose(t);
  }
}

TEST(OutputFormat, JpegNamesInAnyCase) {
  for (const char* name : {"a.jpg", "a.JPG", "b.jpeg", "b.JpEg", "dir.jpg/x.jpeg"})
    EXPECT_EQ(output_format(name), OutFormat::jpeg) << name;
  for (const char* name : {"a.jpgx", "jpg", "a.jp", "a.bmp"}) EXPECT_EQ(output_format(name), OutFormat::bmp) << name;
  EXPECT_FALSE(holds_many_pages(OutFormat::jpeg));
}

namespace {

// A JPEG file as libjpeg reads it: header fields and grey pixels.
struct JpegBack {
  int width = 0, height = 0, components = 0;
  int unit = -1, xdensity = 0, ydensity = 0;
  std::vector<unsigned char> grey;
};

JpegBack read_jpeg(const std::string& path) {
  JpegBack r;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return r;
  jpeg_decompress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_decompress(&c);
  jpeg_stdio_src(&c, f);
  jpeg_read_header(&c, TRUE);
  r.components = c.num_components;
  r.unit = c.density_unit;
  r.xdensity = c.X_density;
  r.ydensity = c.Y_density;
  c.out_color_space = JCS_GRAYSCALE;
  jpeg_start_decompress(&c);
  r.width = static_cast<int>(c.output_width);
  r.height = static_cast<int>(c.output_height);
  r.grey.resize(static_cast<std::size_t>(r.width) * r.height);
  while (c.output_scanline < c.output_height) {
    JSAMPROW row = r.grey.data() + static_cast<std::size_t>(c.output_scanline) * r.width;
    jpeg_read_scanlines(&c, &row, 1);
  }
  jpeg_finish_decompress(&c);
  jpeg_destroy_decompress(&c);
  std::fclose(f);
  return r;
}

/* mean_error: the mean absolute difference from the page. */
double mean_error(const JpegBack& j, const Picture& p) {
  double sum = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) sum += std::abs(j.grey[y * p.width + x] - p.at(x, y));
  return sum / (static_cast<double>(p.width) * p.height);
}

}  // namespace

TEST_F(Options, JpegIsGreyJfifNearThePage) {
  const Picture pic = scan_like(203, 117);
  const JpegBack j = read_jpeg(write_one(path("page.jpg"), pic.page(300), WriteOptions{}));
  ASSERT_EQ(j.width, 203);
  ASSERT_EQ(j.height, 117);
  EXPECT_EQ(j.components, 1);
  EXPECT_LT(mean_error(j, pic), 3.0);
}

TEST_F(Options, JpegQualityTradesSizeForFidelity) {
  const Picture pic = scan_like(256, 160);
  double last_error = 1e9;
  std::size_t last_size = 0;
  for (int q : {10, 50, 90, 100}) {
    WriteOptions o;
    o.quality = q;
    const std::string out = write_one(path("q.jpg"), pic.page(), o);
    const double e = mean_error(read_jpeg(out), pic);
    const std::size_t size = testfiles::read_bytes(out).size();
    EXPECT_LT(e, last_error) << q;
    EXPECT_GT(size, last_size) << q;
    last_error = e;
    last_size = size;
  }
}

TEST_F(Options, JpegQualityOutsideItsRangeIsRefused) {
  const Picture pic = scan_like(16, 16);
  for (int q : {0, -5, 101}) {
    WriteOptions o;
    o.quality = q;
    auto w = make_page_writer(OutFormat::jpeg, path("bad.jpg"), o);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(w->add_page(pic.page()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Cannot write JPEG: quality " + std::to_string(q) + " is not 1 to 100\n");
  }
}

TEST_F(Options, JpegCarriesTheResolution) {
  // dpi written; JFIF unit (1 per inch, 2 per centimetre, 0 none) and
  // density; and the resolution the tool's JPEG reader gives back.
  struct Case {
    double dpi;
    int unit, density;
    double read_back;
  } cases[] = {{300, 1, 300, 300}, {72, 1, 72, 72}, {600, 1, 600, 600}, {0, 0, 1, 0}, {118.11, 2, 47, 119.38}};
  const Picture pic = scan_like(24, 24);
  for (const Case& c : cases) {
    const std::string out = write_one(path("d.jpg"), pic.page(c.dpi), WriteOptions{});
    const JpegBack j = read_jpeg(out);
    EXPECT_EQ(j.unit, c.unit) << c.dpi;
    EXPECT_EQ(j.xdensity, c.density) << c.dpi;
    EXPECT_EQ(j.ydensity, c.density) << c.dpi;
    auto src = open_pages(out.c_str(), ReadOptions{});
    ASSERT_NE(src, nullptr);
    DecodedPage p;
    ASSERT_TRUE(src->decode(0, &p));
    EXPECT_NEAR(p.dpi, c.read_back, 0.01) << c.dpi;
  }
}
