// The PDF reader against files qpdf builds: every page rendered at the
// resolution of its scanned image, a caller's resolution overriding it, and
// 300 dpi for a page without an image.
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <string>
#include <thread>
#include <vector>

#include "core/diagnostics.hpp"
#include "codec/page_source.hpp"
#include "make_files.hpp"

using namespace stavefix;
using testfiles::PdfPage;

namespace {

/* A scan of 10 x 10 blocks whose grey steps by block, different per page. */
PdfPage scan(int width, int height, double dpi, int seed) {
  PdfPage p{width, height, dpi, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p.grey.push_back(static_cast<unsigned char>(((x / 10) * 40 + (y / 10) * 90 + seed * 70) % 256));
  return p;
}

using PdfReader = testfiles::TempDir;

}  // namespace

TEST_F(PdfReader, EveryPageAtItsScanResolution) {
  const std::vector<PdfPage> pages = {scan(120, 170, 100, 0), scan(90, 60, 150, 1)};
  const std::string file = path("two.pdf");
  testfiles::write_pdf(file, pages);
  ASSERT_EQ(sniff_file(file.c_str()), InFormat::pdf);
  auto src = open_pages(file.c_str(), ReadOptions{});
  ASSERT_NE(src, nullptr);
  ASSERT_EQ(src->page_count(), 2);
  for (int k = 0; k < 2; ++k) {
    const PdfPage& p = pages[k];
    DecodedPage page;
    ASSERT_TRUE(src->decode(k, &page));
    EXPECT_NEAR(page.dpi, p.dpi, 0.01);
    ASSERT_EQ(page.width, p.width);
    ASSERT_EQ(page.height, p.height);
    // Block centres keep their grey; edges may be smoothed by the renderer.
    for (int y = 5; y < p.height; y += 10)
      for (int x = 5; x < p.width; x += 10) {
        const auto q = testfiles::bgr_at(page, x, y);
        const int want = p.grey[static_cast<std::size_t>(y) * p.width + x];
        EXPECT_NEAR(q[0], want, 2) << "page " << k << " at " << x << "," << y;
        EXPECT_EQ(q[0], q[1]);
        EXPECT_EQ(q[1], q[2]);
      }
  }
}

TEST_F(PdfReader, CallersResolutionOverridesTheScans) {
  const std::string file = path("one.pdf");
  testfiles::write_pdf(file, {scan(120, 170, 100, 0)});
  ReadOptions o;
  o.pdf_dpi = 50;
  auto src = open_pages(file.c_str(), o);
  ASSERT_NE(src, nullptr);
  DecodedPage page;
  ASSERT_TRUE(src->decode(0, &page));
  EXPECT_EQ(page.width, 60);
  EXPECT_EQ(page.height, 85);
  EXPECT_EQ(page.dpi, 50.0);
}

TEST_F(PdfReader, PageWithoutImageRendersAt300Dpi) {
  // A 72 x 36 point page (1 x 0.5 inch) with a black square on its left half.
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 72 36] /Resources << >> >>");
  page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, "0 g 0 0 36 36 re f"));
  QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
  const std::string file = path("vector.pdf");
  QPDFWriter(pdf, file.c_str()).write();

  auto src = open_pages(file.c_str(), ReadOptions{});
  ASSERT_NE(src, nullptr);
  DecodedPage p;
  ASSERT_TRUE(src->decode(0, &p));
  EXPECT_EQ(p.dpi, 300.0);
  ASSERT_EQ(p.width, 300);
  ASSERT_EQ(p.height, 150);
  EXPECT_EQ(testfiles::bgr_at(p, 50, 75)[0], 0);     // inside the square
  EXPECT_EQ(testfiles::bgr_at(p, 250, 75)[0], 255);  // white paper
}

TEST_F(PdfReader, PageAboveTheLimitIsRefusedBeforeRendering) {
  const std::string file = path("big.pdf");
  testfiles::write_pdf(file, {scan(120, 170, 100, 0)});
  ReadOptions o;
  o.max_side = 100;
  auto src = open_pages(file.c_str(), o);
  ASSERT_NE(src, nullptr);
  DecodedPage page;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(src->decode(0, &page));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("120 x 170 pixels at 100 dpi"), std::string::npos) << err;
  EXPECT_TRUE(page.bgr.empty());
}

// Two PDFs opened at once on two threads, again and again: poppler's message
// hook is one for the process, yet each refusal of the damaged file carries
// poppler's own reason, and the good file reads every time.
TEST_F(PdfReader, TwoThreadsOpenPdfsAtOnce) {
  const std::string good = path("good.pdf"), cut = path("cut.pdf");
  testfiles::write_pdf(good, {scan(120, 170, 100, 0)});
  std::vector<unsigned char> bytes = testfiles::read_bytes(good);
  bytes.resize(bytes.size() / 2);
  testfiles::write_bytes(cut, bytes);
  struct Collected {
    std::string text;
    static void write(void* c, const char* t, std::size_t n) { static_cast<Collected*>(c)->text.append(t, n); }
  };
  constexpr int kRounds = 30;
  int refused_with_reason = 0, read = 0;
  std::thread damaged([&] {
    for (int i = 0; i < kRounds; ++i) {
      Collected said;
      const DiagnosticScope scope(DiagnosticRoute{&Collected::write, &said});
      if (open_pages(cut.c_str(), ReadOptions{}) == nullptr && said.text.find("(poppler: ") != std::string::npos)
        ++refused_with_reason;
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    Collected said;
    const DiagnosticScope scope(DiagnosticRoute{&Collected::write, &said});
    auto src = open_pages(good.c_str(), ReadOptions{});
    DecodedPage page;
    if (src && src->decode(0, &page) && page.width == 120 && said.text.empty()) ++read;
  }
  damaged.join();
  EXPECT_EQ(refused_with_reason, kRounds);
  EXPECT_EQ(read, kRounds);
}
