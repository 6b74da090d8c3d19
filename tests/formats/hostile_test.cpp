// Hostile files per format: cut short, absurd sizes, damaged data, the magic
// bytes followed by garbage. Every one is refused with exactly one line on
// standard error, before any pixel buffer of the claimed size exists.
#include <gtest/gtest.h>
#include <png.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>
#include <tiffio.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "codec/page_source.hpp"
#include "make_files.hpp"

using namespace stavefix;
using Bytes = std::vector<unsigned char>;

namespace {

/* Valid files of every format, made by their libraries, as bytes. */
struct Samples : testfiles::TempDir {
  Bytes png, tiff, jpeg, pdf, big_pdf;
  void make() {
    testfiles::PngLayout s;
    s.width = 50, s.height = 40, s.colour_type = PNG_COLOR_TYPE_GRAY;
    for (int i = 0; i < 50 * 40; ++i) s.samples.push_back((i * 7919) % 256);  // noise: hard to compress
    testfiles::write_png(path("s.png"), s);
    png = testfiles::read_bytes(path("s.png"));
    testfiles::TiffPage t;
    t.width = 64, t.height = 48, t.bits = 1, t.min_is_white = true, t.compression = COMPRESSION_CCITTFAX4;
    for (int i = 0; i < 64 * 48; ++i) t.samples.push_back((i * 7 / 3 + i / 64) % 2);
    testfiles::write_tiff(path("s.tif"), {t, t});
    tiff = testfiles::read_bytes(path("s.tif"));
    std::vector<unsigned char> bgr(3 * 64 * 48);
    for (std::size_t i = 0; i < bgr.size(); ++i) bgr[i] = static_cast<unsigned char>(i * 31);
    testfiles::write_jpeg(path("s.jpg"), 64, 48, bgr, false, true, 6);
    jpeg = testfiles::read_bytes(path("s.jpg"));
    testfiles::PdfPage p{20, 20, 72, std::vector<unsigned char>(400, 128)};
    testfiles::write_pdf(path("s.pdf"), {p, p});
    pdf = testfiles::read_bytes(path("s.pdf"));
    // 20 pixels over 2000 inches: no plausible scan, so 300 dpi, 600000 pixels a side.
    testfiles::write_pdf(path("big.pdf"), {{20, 20, 0.01, Bytes(400, 0)}});
    big_pdf = testfiles::read_bytes(path("big.pdf"));
  }
};

Bytes cut(const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + std::min(n, b.size())); }
Bytes with(const std::string& head, std::size_t garbage) {
  Bytes b(head.begin(), head.end());
  for (std::size_t i = 0; i < garbage; ++i) b.push_back(static_cast<unsigned char>(i * 97 + 13));
  return b;
}
void be32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

/* A PNG whose IHDR claims width x height, with a correct CRC. */
Bytes png_claiming(Bytes png, std::uint32_t width, std::uint32_t height) {
  be32(png, 16, width);
  be32(png, 20, height);
  be32(png, 29, static_cast<std::uint32_t>(crc32(0, png.data() + 12, 17)));
  return png;
}

/* A JPEG whose frame header claims width x height. */
Bytes jpeg_claiming(Bytes j, unsigned width, unsigned height) {
  for (std::size_t i = 2; i + 8 < j.size(); ++i)
    if (j[i] == 0xFF && (j[i + 1] == 0xC0 || j[i + 1] == 0xC2)) {
      j[i + 5] = static_cast<unsigned char>(height >> 8), j[i + 6] = static_cast<unsigned char>(height);
      j[i + 7] = static_cast<unsigned char>(width >> 8), j[i + 8] = static_cast<unsigned char>(width);
      break;
    }
  return j;
}

/* A little-endian TIFF with one IFD of 8-bit grey, width x height, one strip
   of a few bytes; next_ifd chains a further directory (8 = itself). */
Bytes tiff_claiming(std::uint32_t width, std::uint32_t height, std::uint32_t next_ifd = 0) {
  Bytes b = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto u16 = [&](unsigned v) { b.push_back(v & 0xFF), b.push_back(v >> 8 & 0xFF); };
  auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  const struct {
    unsigned tag, type;
    std::uint32_t value;
  } entries[] = {{256, 4, width}, {257, 4, height}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1},
                 {273, 4, 200},   {277, 3, 1},      {278, 4, height}, {279, 4, 16}};
  u16(9);
  for (const auto& e : entries) u16(e.tag), u16(e.type), u32(1), u32(e.value);
  u32(next_ifd);
  b.resize(216, 0x55);
  return b;
}

/* The sample PDF with its first page's image declaring width x height
   (dct: its data the sample JPEG, 64 x 48); `more` drawn after it (the
   page then no scan, for the renderer). */
Bytes pdf_claiming(const Samples& s, long long width, long long height, bool dct, const std::string& more = "") {
  QPDF q;
  q.processMemoryFile("s.pdf", reinterpret_cast<const char*>(s.pdf.data()), s.pdf.size());
  QPDFObjectHandle page = q.getAllPages().at(0);
  QPDFObjectHandle image = page.getKey("/Resources").getKey("/XObject").getKey("/Scan");
  if (dct)
    image.replaceStreamData(std::string(s.jpeg.begin(), s.jpeg.end()), QPDFObjectHandle::newName("/DCTDecode"),
                            QPDFObjectHandle::newNull());
  image.getDict().replaceKey("/ColorSpace", QPDFObjectHandle::newName(dct ? "/DeviceRGB" : "/DeviceGray"));
  image.getDict().replaceKey("/Width", QPDFObjectHandle::newInteger(width));
  image.getDict().replaceKey("/Height", QPDFObjectHandle::newInteger(height));
  if (!more.empty()) {
    auto old = page.getKey("/Contents").getStreamData(qpdf_dl_generalized);
    const std::string drawing(reinterpret_cast<const char*>(old->getBuffer()), old->getSize());
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&q, drawing + more));
  }
  QPDFWriter w(q);
  w.setOutputMemory();
  w.write();
  auto b = w.getBufferSharedPointer();
  return Bytes(b->getBuffer(), b->getBuffer() + b->getSize());
}

struct Hostile {
  const char* name;
  std::function<Bytes(const Samples&)> make;
  const char* says;  // a piece of the reason; "" for the library's own words
};

const Hostile kCases[] = {
    // PNG
    {"png_cut_in_half", [](const Samples& s) { return cut(s.png, s.png.size() / 2); }, ""},
    {"png_cut_after_signature", [](const Samples& s) { return cut(s.png, 8); }, ""},
    {"png_signature_then_garbage", [](const Samples&) { return with("\x89PNG\r\n\x1a\n", 300); }, ""},
    {"png_wider_than_the_limit", [](const Samples& s) { return png_claiming(s.png, 20000, 40); }, "limit"},
    {"png_absurd_size", [](const Samples& s) { return png_claiming(s.png, 0x7FFFFFFF, 0x7FFFFFFF); }, "limit"},
    {"png_zero_size", [](const Samples& s) { return png_claiming(s.png, 0, 40); }, ""},
    {"png_bad_crc",
     [](const Samples& s) {
       Bytes b = s.png;
       b[b.size() - 20] ^= 0x40;  // inside the last IDAT or its CRC
       return b;
     },
     ""},
    // TIFF
    {"tiff_cut_in_half", [](const Samples& s) { return cut(s.tiff, s.tiff.size() / 2); }, ""},
    {"tiff_cut_after_header", [](const Samples& s) { return cut(s.tiff, 8); }, ""},
    {"tiff_magic_then_garbage", [](const Samples&) { return with(std::string("II*\0", 4), 300); }, ""},
    {"tiff_above_the_limit", [](const Samples&) { return tiff_claiming(100000, 100000); }, "limit"},
    {"tiff_strip_past_the_end", [](const Samples&) { return tiff_claiming(1000, 1000); }, ""},
    {"tiff_directory_past_the_end",
     [](const Samples&) { return Bytes{'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F}; }, ""},
    // JPEG
    {"jpeg_cut_in_half", [](const Samples& s) { return cut(s.jpeg, s.jpeg.size() / 2); }, "ends before"},
    {"jpeg_cut_in_header", [](const Samples& s) { return cut(s.jpeg, 40); }, ""},
    {"jpeg_magic_then_garbage", [](const Samples&) { return with("\xFF\xD8\xFF", 300); }, ""},
    {"jpeg_above_the_limit", [](const Samples& s) { return jpeg_claiming(s.jpeg, 65000, 65000); }, "limit"},
    {"jpeg_zero_size", [](const Samples& s) { return jpeg_claiming(s.jpeg, 0, 48); }, ""},
    // PDF
    {"pdf_cut_after_header", [](const Samples& s) { return cut(s.pdf, 30); }, ""},
    {"pdf_magic_then_garbage", [](const Samples&) { return with("%PDF-1.7\n", 500); }, ""},
    {"pdf_page_above_the_limit",
     [](const Samples& s) { return s.big_pdf; }, "limit"},
    // Declared sizes that only decoding would find out: refused first.
    {"pdf_image_of_65535_squared", [](const Samples& s) { return pdf_claiming(s, 65535, 65535, false); },
     "page 1 draws an image of 65535 x 65535 pixels, above the limit"},
    {"pdf_image_2147483647_high", [](const Samples& s) { return pdf_claiming(s, 20, 2147483647, false); },
     "page 1 draws an image of 20 x 2147483647 pixels, above the limit"},
    {"pdf_image_absurd_under_vectors",
     [](const Samples& s) { return pdf_claiming(s, 65535, 65535, false, " 0 0 5 5 re f"); },
     "page 1 draws an image of 65535 x 65535 pixels, above the limit"},
    {"pdf_jpeg_wider_than_its_stream", [](const Samples& s) { return pdf_claiming(s, 640, 48, true); },
     "page 1 is damaged: its JPEG stream is 64 x 48, its image 640 x 48"},
    {"pdf_jpeg_wider_than_its_stream_under_vectors",
     [](const Samples& s) { return pdf_claiming(s, 640, 48, true, " 0 0 5 5 re f"); },
     "page 1 is damaged: its JPEG stream is 64 x 48, its image 640 x 48"},
    // No format at all
    {"empty", [](const Samples&) { return Bytes{}; }, "is not a BMP, PNG, TIFF, JPEG or PDF file"},
    {"text", [](const Samples&) { return with("hello, world\n", 0); }, "is not a BMP, PNG, TIFF, JPEG or PDF file"},
};

class HostileFiles : public Samples, public testing::WithParamInterface<Hostile> {};

}  // namespace

TEST_P(HostileFiles, RefusedWithOneLine) {
  make();
  const Hostile& h = GetParam();
  const std::string file = path("hostile");
  testfiles::write_bytes(file, h.make(*this));
  testing::internal::CaptureStderr();
  bool refused = false;
  auto src = open_pages(file.c_str(), ReadOptions{});
  if (src == nullptr) {
    refused = true;
  } else {
    // A source that opened must fail on the page it cannot give; the first
    // failure ends the reading, as the driver's loop does.
    for (int k = 0; k < src->page_count() && !refused; ++k) {
      DecodedPage page;
      refused = !src->decode(k, &page);
      if (refused) {
        EXPECT_TRUE(page.bgr.empty());  // a failed page holds nothing
      }
    }
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(refused);
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
  // The reason, after the file's name (whose folder names the test case).
  const std::size_t after = err.rfind(file) == std::string::npos ? 0 : err.rfind(file) + file.size();
  EXPECT_NE(err.find(h.says, after), std::string::npos) << err;
  EXPECT_GT(err.size(), after + 3) << "a reason follows the name: " << err;
}

INSTANTIATE_TEST_SUITE_P(Table, HostileFiles, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Hostile>& i) { return std::string(i.param.name); });

TEST_F(Samples, TheUndamagedSamplesAreRead) {
  make();
  // The hostile table's starting points are good files: its refusals come
  // from the damage, not from the samples.
  for (const char* name : {"s.png", "s.tif", "s.jpg", "s.pdf"}) {
    auto src = open_pages(path(name).c_str(), ReadOptions{});
    ASSERT_NE(src, nullptr) << name;
    for (int k = 0; k < src->page_count(); ++k) {
      DecodedPage page;
      EXPECT_TRUE(src->decode(k, &page)) << name << " page " << k;
    }
  }
}

TEST_F(Samples, PageCountsAboveTheCapAreRefused) {
  make();
  ReadOptions o;
  o.max_pages = 1;
  testing::internal::CaptureStderr();
  EXPECT_EQ(open_pages(path("s.tif").c_str(), o), nullptr);
  EXPECT_EQ(open_pages(path("s.pdf").c_str(), o), nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("2 pages, more than 1"), std::string::npos) << err;
  EXPECT_NE(err.find("2 pages (1 to 1 are read)"), std::string::npos) << err;
}

TEST_F(Samples, DirectoryLoopIsOnePageAndDamage) {
  // The only directory names itself as the next one: libtiff stops there,
  // and the loop is damage.
  testfiles::write_bytes(path("loop.tif"), tiff_claiming(4, 4, 8));
  auto src = open_pages(path("loop.tif").c_str(), ReadOptions{});
  ASSERT_NE(src, nullptr);
  EXPECT_EQ(src->page_count(), 1);
  EXPECT_NE(src->damage().find("loops: after page 1 it leads back to page 1"), std::string::npos) << src->damage();
  DecodedPage page;
  EXPECT_TRUE(src->decode(0, &page));
  EXPECT_EQ(page.width, 4);
}
