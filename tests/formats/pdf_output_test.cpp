// The PDF writer's page encodings, read back by qpdf (Flate with PNG
// predictors), by poppler's renderer (CCITT G4) and by libjpeg (DCT): grey
// pages keep every pixel at either compression, bilevel pages are 1-bit G4,
// pages read from JPEG are a JPEG; and the tool's reader takes each back.
#include <gtest/gtest.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <memory>
#include <string>
#include <vector>

#include "codec/page_source.hpp"
#include "codec/page_writer.hpp"
#include "make_files.hpp"

using namespace stavefix;

namespace {

struct Picture {
  int width, height;
  std::vector<unsigned char> px;
  GreyPage page(bool bilevel = false, double dpi = 100) const {
    return GreyPage{px.data(), width, height, static_cast<std::size_t>(width), dpi, bilevel};
  }
  unsigned char at(int x, int y) const { return px[y * width + x]; }
};

/* every_value: each grey value; rows that differ in kind so that each PNG
   filter is the best for some row. */
Picture every_value(int w, int h) {
  Picture p{w, h, {}};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int v = 0;
      switch (y % 4) {
        case 0: v = (x * 29 + y * 53 + x * y * 7) % 256; break;  // noise
        case 1: v = x * 255 / (w - 1); break;                   // ramp: Sub
        case 2: v = (y * 31) % 256; break;                        // flat: Up
        default: v = (x * 3 + y * 5) % 256; break;                // plane: Paeth
      }
      p.px.push_back(static_cast<unsigned char>(v));
    }
  return p;
}

Picture black_white(int w, int h) {
  Picture p{w, h, {}};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.px.push_back(((x / 4) * (y / 3) + x) % 5 < 2 ? 0 : 255);
  return p;
}

/* The page's one image, as qpdf finds it. */
QPDFObjectHandle only_image(QPDF& pdf) {
  auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
  EXPECT_EQ(pages.size(), 1u);
  auto images = pages.at(0).getImages();
  EXPECT_EQ(images.size(), 1u);
  return images.begin()->second;
}

std::string write_pdf(const std::string& path, const GreyPage& page, const WriteOptions& o) {
  auto w = make_page_writer(OutFormat::pdf, path, o);
  EXPECT_NE(w, nullptr);
  EXPECT_TRUE(w->add_page(page));
  EXPECT_TRUE(w->commit());
  return path;
}

using PdfOutput = testfiles::TempDir;

}  // namespace

TEST_F(PdfOutput, GreyPagesArePredictedFlateWithEveryPixel) {
  const Picture pic = every_value(91, 48);
  for (bool best : {false, true}) {
    WriteOptions o;
    o.compress_best = best;
    const std::string file = write_pdf(path("grey.pdf"), pic.page(), o);
    QPDF pdf;
    pdf.processFile(file.c_str());
    QPDFObjectHandle img = only_image(pdf);
    QPDFObjectHandle d = img.getDict();
    EXPECT_EQ(d.getKey("/Filter").getName(), "/FlateDecode");
    EXPECT_EQ(d.getKey("/BitsPerComponent").getIntValue(), 8);
    QPDFObjectHandle parms = d.getKey("/DecodeParms");
    ASSERT_TRUE(parms.isDictionary());
    EXPECT_EQ(parms.getKey("/Predictor").getIntValue(), 15);
    EXPECT_EQ(parms.getKey("/Colors").getIntValue(), 1);
    EXPECT_EQ(parms.getKey("/Columns").getIntValue(), 91);
    const auto data = img.getStreamData(qpdf_dl_generalized);  // qpdf undoes the predictors
    ASSERT_EQ(data->getSize(), pic.px.size());
    for (int y = 0; y < pic.height; ++y)
      for (int x = 0; x < pic.width; ++x)
        ASSERT_EQ(data->getBuffer()[y * pic.width + x], pic.at(x, y)) << best << ": " << x << "," << y;
  }
}

TEST_F(PdfOutput, BilevelPagesAreGroup4) {
  for (int width : {8, 61, 200}) {
    const Picture pic = black_white(width, 37);
    // At 72 dpi a pixel is a point: poppler's scaling adds no row of its own.
    const std::string file = write_pdf(path("bw.pdf"), pic.page(true, 72), WriteOptions{});
    {
      QPDF pdf;
      pdf.processFile(file.c_str());
      QPDFObjectHandle d = only_image(pdf).getDict();
      EXPECT_EQ(d.getKey("/Filter").getName(), "/CCITTFaxDecode");
      EXPECT_EQ(d.getKey("/BitsPerComponent").getIntValue(), 1);
      EXPECT_EQ(d.getKey("/DecodeParms").getKey("/K").getIntValue(), -1);
    }
    // Poppler's own CCITT decoder draws it four times larger (its scaling
    // smooths the edges of 1-bit pixels, so each pixel's centre is read).
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(file));
    ASSERT_NE(doc, nullptr);
    std::unique_ptr<poppler::page> p(doc->create_page(0));
    poppler::page_renderer r;
    r.set_image_format(poppler::image::format_gray8);
    const poppler::image img = r.render_page(p.get(), 288, 288);
    ASSERT_EQ(img.width(), 4 * pic.width);
    ASSERT_EQ(img.height(), 4 * pic.height);
    for (int y = 0; y < pic.height; ++y)
      for (int x = 0; x < pic.width; ++x) {
        const auto v = static_cast<unsigned char>(img.const_data()[(4 * y + 2) * img.bytes_per_row() + 4 * x + 2]);
        ASSERT_EQ(v < 128, pic.at(x, y) == 0) << width << ": " << x << "," << y;
      }
    // And the tool's reader reads the scan back from the image itself.
    auto src = open_pages(file.c_str(), ReadOptions{});
    ASSERT_NE(src, nullptr);
    DecodedPage back;
    ASSERT_TRUE(src->decode(0, &back));
    EXPECT_STREQ(back.how, "image");
    ASSERT_EQ(back.width, pic.width);
    for (int y = 0; y < pic.height; ++y)
      for (int x = 0; x < pic.width; ++x) ASSERT_EQ(testfiles::bgr_at(back, x, y)[0], pic.at(x, y));
  }
}

TEST_F(PdfOutput, PagesFromJpegAreJpeg) {
  const Picture pic = every_value(64, 48);
  WriteOptions o;
  o.jpeg_pages = true;
  o.quality = 75;
  const std::string file = write_pdf(path("jpeg.pdf"), pic.page(), o);
  QPDF pdf;
  pdf.processFile(file.c_str());
  QPDFObjectHandle img = only_image(pdf);
  EXPECT_EQ(img.getDict().getKey("/Filter").getName(), "/DCTDecode");
  EXPECT_EQ(img.getDict().getKey("/ColorSpace").getName(), "/DeviceGray");
  // The stream is the JPEG file the JPEG writer makes of the page.
  std::vector<unsigned char> jpeg;
  ASSERT_TRUE(encode_jpeg_grey(pic.page(), &jpeg, o));
  const auto raw = img.getRawStreamData();
  EXPECT_EQ(std::vector<unsigned char>(raw->getBuffer(), raw->getBuffer() + raw->getSize()), jpeg);
  // A bilevel page stays G4 even so.
  const Picture bw = black_white(30, 20);
  const std::string file2 = write_pdf(path("bw.pdf"), bw.page(true), o);
  QPDF pdf2;
  pdf2.processFile(file2.c_str());
  EXPECT_EQ(only_image(pdf2).getDict().getKey("/Filter").getName(), "/CCITTFaxDecode");
}

TEST_F(PdfOutput, GreyPagesReadBackAsTheScan) {
  const Picture pic = every_value(40, 30);
  const std::string file = write_pdf(path("grey.pdf"), pic.page(), WriteOptions{});
  auto src = open_pages(file.c_str(), ReadOptions{});
  ASSERT_NE(src, nullptr);
  DecodedPage back;
  ASSERT_TRUE(src->decode(0, &back));
  EXPECT_STREQ(back.how, "image");
  EXPECT_EQ(back.dpi, 100);
  ASSERT_EQ(back.width, pic.width);
  ASSERT_EQ(back.height, pic.height);
  for (int y = 0; y < pic.height; ++y)
    for (int x = 0; x < pic.width; ++x) ASSERT_EQ(testfiles::bgr_at(back, x, y)[1], pic.at(x, y));
}
