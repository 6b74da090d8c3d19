// The writers read back by the libraries themselves (libpng, libtiff, qpdf)
// and by the BMP reader: pixels, page count, lossless compression and the
// resolution; and the atomic save: a failed or abandoned write leaves no file.
#include <gtest/gtest.h>
#include <png.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <tiffio.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "bmp/bmp.hpp"
#include "core/page.hpp"
#include "codec/page_source.hpp"
#include "codec/page_writer.hpp"
#include "make_files.hpp"

using namespace stavefix;
namespace fs = std::filesystem;

namespace {

// A grey page with a row stride wider than the page (the pad must not show).
struct Grey {
  int width, height;
  std::size_t stride;
  double dpi;
  std::vector<unsigned char> px;
  Grey(int w, int h, double d, int seed) : width(w), height(h), stride(w + 5), dpi(d), px(stride * h, 77) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) px[y * stride + x] = static_cast<unsigned char>((x * 29 + y * 53 + seed * 101) % 256);
  }
  GreyPage page() const { return GreyPage{px.data(), width, height, stride, dpi}; }
  unsigned char at(int x, int y) const { return px[y * stride + x]; }
};

using Writers = testfiles::TempDir;

/* files: the names in the folder (temporary files would show here). */
std::vector<std::string> files(const fs::path& dir) {
  std::vector<std::string> v;
  for (const auto& e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
  return v;
}

}  // namespace

TEST_F(Writers, PngReadBackByLibpng) {
  const Grey g(45, 23, 300, 1);
  const std::string out = path("page.png");
  auto w = make_page_writer(output_format(out), out);
  ASSERT_TRUE(w->add_page(g.page()));
  ASSERT_TRUE(w->commit());

  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&img, out.c_str()));
  EXPECT_EQ(img.format, PNG_FORMAT_GRAY);
  ASSERT_EQ(img.width, 45u);
  ASSERT_EQ(img.height, 23u);
  std::vector<unsigned char> back(PNG_IMAGE_SIZE(img));
  ASSERT_TRUE(png_image_finish_read(&img, nullptr, back.data(), 0, nullptr));
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 45; ++x) ASSERT_EQ(back[y * 45 + x], g.at(x, y)) << x << "," << y;
  // pHYs: 300 dpi as 11811 dots per metre, unit 1.
  const std::vector<unsigned char> bytes = testfiles::read_bytes(out);
  const std::string s(bytes.begin(), bytes.end());
  const std::size_t at = s.find("pHYs");
  ASSERT_NE(at, std::string::npos);
  const unsigned long ppm = (unsigned long)bytes[at + 4] << 24 | bytes[at + 5] << 16 | bytes[at + 6] << 8 | bytes[at + 7];
  EXPECT_EQ(ppm, 11811u);
  EXPECT_EQ(bytes[at + 12], 1);
}

TEST_F(Writers, TiffPagesReadBackByLibtiff) {
  const std::vector<Grey> pages = {Grey(40, 30, 200, 0), Grey(33, 51, 200, 1), Grey(20, 10, 0, 2)};
  const std::vector<Grey> before = pages;  // the writer must not touch the pages
  const std::string out = path("book.tiff");
  auto w = make_page_writer(output_format(out), out);
  for (const Grey& g : pages) ASSERT_TRUE(w->add_page(g.page()));
  // Pages go to a temporary file as they come; nothing has the output's
  // name before commit, and only the output is left after it.
  EXPECT_FALSE(std::filesystem::exists(out)) << "nothing at the output's name before commit";
  EXPECT_LE(files(dir_).size(), 1u);
  ASSERT_TRUE(w->commit());
  EXPECT_EQ(files(dir_).size(), 1u);
  for (std::size_t k = 0; k < pages.size(); ++k) EXPECT_EQ(pages[k].px, before[k].px);

  TIFF* t = TIFFOpen(out.c_str(), "r");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(TIFFNumberOfDirectories(t), 3u);
  for (int k = 0; k < 3; ++k) {
    ASSERT_TRUE(TIFFSetDirectory(t, k));
    const Grey& g = pages[k];
    std::uint32_t w32 = 0, h32 = 0;
    std::uint16_t bits = 0, comp = 0, photo = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w32);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h32);
    TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(t, TIFFTAG_COMPRESSION, &comp);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photo);
    EXPECT_EQ(static_cast<int>(w32), g.width);
    EXPECT_EQ(static_cast<int>(h32), g.height);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(comp, COMPRESSION_ADOBE_DEFLATE);
    EXPECT_EQ(photo, PHOTOMETRIC_MINISBLACK);
    float xres = 0;
    EXPECT_EQ(TIFFGetField(t, TIFFTAG_XRESOLUTION, &xres) == 1, g.dpi > 0);
    if (g.dpi > 0) {
      EXPECT_FLOAT_EQ(xres, static_cast<float>(g.dpi));
    }
    std::vector<unsigned char> row(TIFFScanlineSize(t));
    for (int y = 0; y < g.height; ++y) {
      ASSERT_EQ(TIFFReadScanline(t, row.data(), y, 0), 1);
      for (int x = 0; x < g.width; ++x) ASSERT_EQ(row[x], g.at(x, y)) << k << ": " << x << "," << y;
    }
  }
  TIFFClose(t);
}

TEST_F(Writers, PdfPagesReadBackByQpdf) {
  const std::vector<Grey> pages = {Grey(40, 30, 150, 0), Grey(33, 51, 0, 1)};
  const std::string out = path("book.pdf");
  auto w = make_page_writer(output_format(out), out);
  for (const Grey& g : pages) ASSERT_TRUE(w->add_page(g.page()));
  ASSERT_TRUE(w->commit());

  QPDF pdf;
  pdf.processFile(out.c_str());
  auto all = QPDFPageDocumentHelper(pdf).getAllPages();
  ASSERT_EQ(all.size(), 2u);
  for (std::size_t k = 0; k < 2; ++k) {
    const Grey& g = pages[k];
    const double dpi = g.dpi > 0 ? g.dpi : 300;  // unknown resolution: 300 dpi
    const auto box = all[k].getMediaBox().getArrayAsRectangle();
    EXPECT_NEAR(box.urx - box.llx, g.width * 72.0 / dpi, 1e-3);
    EXPECT_NEAR(box.ury - box.lly, g.height * 72.0 / dpi, 1e-3);
    auto images = all[k].getImages();
    ASSERT_EQ(images.size(), 1u);
    QPDFObjectHandle img = images.begin()->second;
    EXPECT_EQ(img.getDict().getKey("/Filter").getName(), "/FlateDecode");
    EXPECT_EQ(img.getDict().getKey("/ColorSpace").getName(), "/DeviceGray");
    const auto data = img.getStreamData(qpdf_dl_generalized);
    ASSERT_EQ(data->getSize(), static_cast<std::size_t>(g.width) * g.height);
    for (int y = 0; y < g.height; ++y)
      for (int x = 0; x < g.width; ++x) ASSERT_EQ(data->getBuffer()[y * g.width + x], g.at(x, y));
  }
  // The file is whole as written (pages streamed, the cross-reference table
  // at the end): qpdf reads every object without a warning, which it gives
  // when it has to rebuild the table.
  pdf.setSuppressWarnings(true);
  for (QPDFObjectHandle o : pdf.getAllObjects())
    if (o.isStream()) o.getStreamData(qpdf_dl_generalized);
  EXPECT_EQ(pdf.numWarnings(), 0u);
  EXPECT_FALSE(pdf.anyWarnings());
  // And the reader renders it back at the resolution it was written at.
  auto src = open_pages(out.c_str(), ReadOptions{});
  ASSERT_NE(src, nullptr);
  DecodedPage p;
  ASSERT_TRUE(src->decode(0, &p));
  EXPECT_EQ(p.width, 40);
  EXPECT_EQ(p.height, 30);
  EXPECT_NEAR(p.dpi, 150, 0.01);
}

TEST_F(Writers, BmpReadBackByTheBmpReader) {
  const Grey g(41, 29, 600, 3);
  const std::string out = path("page.bmp");
  auto w = make_page_writer(output_format(out), out);
  ASSERT_TRUE(w->add_page(g.page()));
  ASSERT_TRUE(w->commit());
  Page pg;
  int W = 0, H = 0;
  testing::internal::CaptureStderr();
  ASSERT_GE(read_bmp(out.c_str(), pg, &W, &H, 0), 0);
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(W, 41);
  ASSERT_EQ(H, 29);
  // The pattern holds black, so the reader does not stretch it.
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) ASSERT_EQ(pg.image[y][pg.image.channels * x], g.at(x, y));
  EXPECT_EQ(bmp_dpi(out.c_str()), 600.0);
}

TEST_F(Writers, FailuresLeaveNoFile) {
  const Grey g(10, 10, 0, 0);
  for (const char* name : {"x.bmp", "x.png", "x.tif", "x.pdf"}) {
    // Abandoned before commit: nothing appears.
    {
      auto w = make_page_writer(output_format(name), path(name));
      ASSERT_TRUE(w->add_page(g.page()));
    }
    EXPECT_TRUE(files(dir_).empty()) << name;
    // A folder that does not exist: one message, no file anywhere.
    const std::string bad = path("missing/") + name;
    auto w = make_page_writer(output_format(name), bad);
    ASSERT_TRUE(w->add_page(g.page()));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(w->commit());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, bad + ": No such file or directory\n");
    EXPECT_TRUE(files(dir_).empty()) << name;
  }
}

TEST_F(Writers, FailedWriteKeepsTheEarlierOutput) {
  const std::string out = path("keep.png");
  testfiles::write_bytes(out, {'o', 'l', 'd'});
  auto w = make_page_writer(OutFormat::png, out);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(w->add_page(GreyPage{nullptr, 10, 10, 10, 0}));  // no pixels
  EXPECT_FALSE(w->commit());                                    // nothing to write
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(testfiles::read_bytes(out), (std::vector<unsigned char>{'o', 'l', 'd'}));
  EXPECT_EQ(files(dir_).size(), 1u);
}

TEST_F(Writers, OnePageFormatsTakeOnePage) {
  const Grey g(10, 10, 0, 0);
  for (OutFormat f : {OutFormat::bmp, OutFormat::png}) {
    auto w = make_page_writer(f, path("one"));
    ASSERT_TRUE(w->add_page(g.page()));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(w->add_page(g.page()));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("holds one page only"), std::string::npos);
  }
}

TEST(GreyFromBgr, SameFormulaAsTheBmpWriter) {
  // Blue, green, red triples and the grey (299 R + 587 G + 114 B) / 1000.
  const unsigned char bgr[] = {0, 0, 255, 0, 255, 0, 255, 0, 0, 10, 20, 30, 255, 255, 255, 0, 0, 0};
  const auto g = grey_from_bgr(bgr, 9, 3, 2);
  EXPECT_EQ(g, (std::vector<unsigned char>{76, 149, 29, 21, 255, 0}));
}
