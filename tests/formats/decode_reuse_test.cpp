// Readers decode into a page that held another picture: they keep its
// memory (a run's pages reuse one buffer), leave nothing of the page before
// (size, resolution, note, how it was read, JPEG origin) and give the same
// page as a decode into a fresh one.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "codec/page_source.hpp"
#include "make_files.hpp"

using namespace stavefix;

namespace {

using DecodeReuse = testfiles::TempDir;

/// A small picture of every grey value in rows that differ.
std::vector<unsigned char> greys(int w, int h) {
  std::vector<unsigned char> v(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) v[static_cast<std::size_t>(y) * w + x] = static_cast<unsigned char>((x * 7 + y * 31) % 256);
  return v;
}

}  // namespace

TEST_F(DecodeReuse, EveryReaderKeepsTheBufferAndNothingElse) {
  const int w = 40, h = 30;
  const std::vector<unsigned char> g = greys(w, h);
  // A page the size of a larger picture, with every field set, as the page
  // before would leave it.
  auto stale = [] {
    DecodedPage p;
    p.width = 400;
    p.height = 300;
    p.dpi = 123.0;
    p.bgr.assign(3 * 400 * 300, 7);
    p.note = "rendered at 10 dpi";
    p.how = "rendered";
    p.from_jpeg = true;
    return p;
  };
  testfiles::PngLayout png;
  png.width = w;
  png.height = h;
  png.samples.assign(g.begin(), g.end());
  testfiles::write_png(path("p.png"), png);
  testfiles::TiffPage tiff;
  tiff.width = w;
  tiff.height = h;
  tiff.samples.assign(g.begin(), g.end());
  testfiles::write_tiff(path("p.tif"), {tiff});
  std::vector<unsigned char> bgr(3 * g.size());
  for (std::size_t i = 0; i < g.size(); ++i) bgr[3 * i] = bgr[3 * i + 1] = bgr[3 * i + 2] = g[i];
  testfiles::write_jpeg(path("p.jpg"), w, h, bgr, true, false, 0);
  testfiles::write_pdf(path("p.pdf"), {testfiles::PdfPage{w, h, 72.0, g}});
  const struct {
    const char* name;
    double pdf_dpi;  // other than the scan's: the page is rendered
  } cases[] = {{"p.png", 0}, {"p.tif", 0}, {"p.jpg", 0}, {"p.pdf", 0}, {"p.pdf", 144}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.pdf_dpi));
    ReadOptions o;
    o.pdf_dpi = c.pdf_dpi;
    const std::unique_ptr<PageSource> src = open_pages(path(c.name).c_str(), o);
    ASSERT_NE(src, nullptr);
    DecodedPage fresh;
    ASSERT_TRUE(src->decode(0, &fresh));
    DecodedPage reused = stale();
    const unsigned char* memory = reused.bgr.data();
    ASSERT_TRUE(src->decode(0, &reused));
    EXPECT_EQ(reused.bgr.data(), memory);
    EXPECT_EQ(reused.width, fresh.width);
    EXPECT_EQ(reused.height, fresh.height);
    EXPECT_EQ(reused.dpi, fresh.dpi);
    EXPECT_EQ(reused.bgr, fresh.bgr);
    EXPECT_EQ(reused.note, fresh.note);
    EXPECT_EQ(reused.how == nullptr ? std::string("-") : reused.how,
              fresh.how == nullptr ? std::string("-") : fresh.how);
    EXPECT_EQ(reused.from_jpeg, fresh.from_jpeg);
    // A page that cannot be read leaves the page empty, its memory kept.
    DecodedPage failed = stale();
    memory = failed.bgr.data();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(src->decode(5, &failed));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(failed.width, 0);
    EXPECT_TRUE(failed.bgr.empty());
    EXPECT_EQ(failed.bgr.data(), memory);
    EXPECT_EQ(failed.how, nullptr);
    EXPECT_TRUE(failed.note.empty());
  }
}
