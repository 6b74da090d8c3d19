// Formats told by content: the magic bytes of each format, and names that
// lie about it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/page_source.hpp"
#include "codec/page_writer.hpp"
#include "make_files.hpp"

using namespace stavefix;

TEST(SniffFormat, MagicBytes) {
  struct Case {
    std::string head;
    InFormat want;
  };
  // Heads are built with an explicit length so that embedded NUL bytes survive. A signature cut
  // short by one byte must not match. "II\0*" pairs the little-endian marker with big-endian byte
  // order, so it is rejected. GIF and an empty head give unknown.
  const Case cases[] = {
      {std::string("\x89PNG\r\n\x1a\n", 8), InFormat::png},
      {std::string("\x89PNG\r\n\x1a", 7), InFormat::unknown},  // signature cut short
      {std::string("II*\0", 4), InFormat::tiff},
      {std::string("MM\0*", 4), InFormat::tiff},
      {std::string("II+\0", 4), InFormat::tiff},  // BigTIFF
      {std::string("II\0*", 4), InFormat::unknown},
      {std::string("\xFF\xD8\xFF\xE0", 4), InFormat::jpeg},
      {std::string("\xFF\xD8\x00", 3), InFormat::unknown},
      {"%PDF-1.7", InFormat::pdf},
      {"%PDF", InFormat::unknown},
      {"BM", InFormat::bmp},
      {"GIF89a", InFormat::unknown},
      {"", InFormat::unknown},
  };
  // Each head is passed as raw bytes with its exact size. On failure the head itself is printed to
  // show which case broke.
  for (const Case& c : cases)
    EXPECT_EQ(sniff_format(reinterpret_cast<const unsigned char*>(c.head.data()), c.head.size()), c.want)
        << c.head;
}

using SniffFile = testfiles::TempDir;

TEST_F(SniffFile, ContentNotNameDecides) {
  // A PNG named .bmp and a BMP named .png.
  testfiles::PngLayout s;
  s.width = s.height = 2;
  // Colour type 0 is PNG grey. The two files swap extensions so that only their bytes can decide
  // the format.
  s.colour_type = 0;
  s.samples = {0, 255, 255, 0};
  testfiles::write_png(path("really_png.bmp"), s);
  std::vector<unsigned char> bmp;
  const unsigned char px[4] = {0, 255, 255, 0};
  // The GreyPage fields here are the pixels, width, height, row stride and dpi (0 for none).
  ASSERT_TRUE(encode_bmp_grey(GreyPage{px, 2, 2, 2, 0}, &bmp));
  testfiles::write_bytes(path("really_bmp.png"), bmp);
  EXPECT_EQ(sniff_file(path("really_png.bmp").c_str()), InFormat::png);
  EXPECT_EQ(sniff_file(path("really_bmp.png").c_str()), InFormat::bmp);
  // A file that cannot be opened sniffs as unknown rather than failing.
  EXPECT_EQ(sniff_file(path("missing").c_str()), InFormat::unknown);
  // The PNG still decodes through open_pages despite its .bmp name.
  auto src = open_pages(path("really_png.bmp").c_str(), ReadOptions{});
  ASSERT_NE(src, nullptr);
  DecodedPage page;
  EXPECT_TRUE(src->decode(0, &page));
  EXPECT_EQ(page.width, 2);
}

// Only the extension of the last path component counts, in any case ("dir.pdf/a.PNG" is PNG). A
// name without a known extension, even a bare "png", falls back to BMP.
TEST(OutputFormat, ByExtensionAnyCase) {
  EXPECT_EQ(output_format("a.png"), OutFormat::png);
  EXPECT_EQ(output_format("dir.pdf/a.PNG"), OutFormat::png);
  EXPECT_EQ(output_format("a.tif"), OutFormat::tiff);
  EXPECT_EQ(output_format("a.TIFF"), OutFormat::tiff);
  EXPECT_EQ(output_format("a.Pdf"), OutFormat::pdf);
  EXPECT_EQ(output_format("a.bmp"), OutFormat::bmp);
  EXPECT_EQ(output_format("out"), OutFormat::bmp);
  EXPECT_EQ(output_format("png"), OutFormat::bmp);
  // Only TIFF and PDF take several pages, and the writer tests rely on this split.
  EXPECT_TRUE(holds_many_pages(OutFormat::tiff));
  EXPECT_TRUE(holds_many_pages(OutFormat::pdf));
  EXPECT_FALSE(holds_many_pages(OutFormat::png));
  EXPECT_FALSE(holds_many_pages(OutFormat::bmp));
}
