// Damaged and cut-short files, made here from good files the libraries
// write: every reader refuses what it cannot give whole, with one line per
// failure naming the file, the reason and where; a file that lost whole
// pages says so (PageSource::damage) and still gives the pages it kept, the
// same as the undamaged file does. A PDF page above the size limit is
// rendered at the resolution that fits, with a note.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>
#include <tiffio.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "codec/page_source.hpp"
#include "pdf/pdf_codecs.hpp"
#include "pdf/pdf_image.hpp"
#include "make_files.hpp"

using namespace stavefix;
using Bytes = std::vector<unsigned char>;

namespace {

constexpr int kW = 240, kH = 180;

/* A grey pattern with edges in both directions, different per seed. */
std::vector<unsigned char> pattern(int seed) {
  std::vector<unsigned char> g(static_cast<std::size_t>(kW) * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      g[static_cast<std::size_t>(y) * kW + x] =
          static_cast<unsigned char>(((x / 7) * 37 + (y / 5) * 91 + seed * 53 + (x * y) % 13) % 256);
  return g;
}

/* Good files of every format, as bytes: a baseline grey and a progressive
   colour JPEG, a grey PNG, three-page TIFFs (CCITT G4 and LZW), a
   three-page PDF and the same linearized (qpdf). */
struct FileSamples : testfiles::TempDir {
  Bytes jpeg, progressive, restarts, png, g4, lzw, pdf, linear;
  void make() {
    std::vector<unsigned char> bgr;
    for (unsigned char v : pattern(0)) bgr.insert(bgr.end(), {v, static_cast<unsigned char>(255 - v), v});
    testfiles::write_jpeg(path("b.jpg"), kW, kH, bgr, true, false, 0, 90);
    testfiles::write_jpeg(path("r.jpg"), kW, kH, bgr, true, false, 0, 90, 0, 1);
    restarts = testfiles::read_bytes(path("r.jpg"));
    testfiles::write_jpeg(path("p.jpg"), kW, kH, bgr, false, true, 0, 90);
    jpeg = testfiles::read_bytes(path("b.jpg"));
    progressive = testfiles::read_bytes(path("p.jpg"));
    testfiles::PngLayout s;
    s.width = kW, s.height = kH, s.colour_type = PNG_COLOR_TYPE_GRAY;
    for (unsigned char v : pattern(0)) s.samples.push_back(v);
    testfiles::write_png(path("s.png"), s);
    png = testfiles::read_bytes(path("s.png"));
    for (int compression : {COMPRESSION_CCITTFAX4, COMPRESSION_LZW}) {
      std::vector<testfiles::TiffPage> pages(3);
      for (int k = 0; k < 3; ++k) {
        testfiles::TiffPage& t = pages[k];
        t.width = kW, t.height = kH, t.compression = compression;
        const bool bilevel = compression == COMPRESSION_CCITTFAX4;
        if (bilevel) t.bits = 1, t.min_is_white = true;
        for (unsigned char v : pattern(k)) t.samples.push_back(bilevel ? v > 128 : v);
      }
      testfiles::write_tiff(path("s.tif"), pages);
      (bilevel_sample(compression) ? g4 : lzw) = testfiles::read_bytes(path("s.tif"));
    }
    std::vector<testfiles::PdfPage> pages;
    for (int k = 0; k < 3; ++k) pages.push_back({kW, kH, 150, pattern(k)});
    testfiles::write_pdf(path("s.pdf"), pages);
    pdf = testfiles::read_bytes(path("s.pdf"));
    // qpdf keeps the file names it is given: they must outlive q and w.
    const std::string plain_name = path("s.pdf"), linear_name = path("l.pdf");
    QPDF q;
    q.processFile(plain_name.c_str());
    QPDFWriter w(q, linear_name.c_str());
    w.setLinearization(true);
    w.write();
    linear = testfiles::read_bytes(path("l.pdf"));
  }
  static bool bilevel_sample(int compression) { return compression == COMPRESSION_CCITTFAX4; }
};

Bytes cut(const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + std::min(n, b.size())); }

/* Where a JPEG's entropy-coded data starts: after the first SOS segment. */
std::size_t scan_data(const Bytes& j) {
  for (std::size_t i = 2; i + 3 < j.size(); ++i)
    if (j[i] == 0xFF && j[i + 1] == 0xDA) return i + 2 + (j[i + 2] << 8 | j[i + 3]);
  return j.size();
}

/* n bytes from `at` changed to other values below 0x80 (no marker made). */
Bytes scramble(Bytes b, std::size_t at, std::size_t n) {
  for (std::size_t i = at; i < at + n && i < b.size(); ++i) b[i] = static_cast<unsigned char>((b[i] * 7 + 0x35) & 0x7F);
  return b;
}

/* Two stray bytes put in at `at` (a writer's slip, a bad copy): before a
   restart marker, libjpeg skips them as "extraneous bytes before marker". */
Bytes slipped_in(Bytes b, std::size_t at) {
  b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), {0x12, 0x34});
  return b;
}

/* Where a JPEG's second restart marker (RST1) starts. */
std::size_t second_restart(const Bytes& j) {
  for (std::size_t i = scan_data(j); i + 1 < j.size(); ++i)
    if (j[i] == 0xFF && j[i + 1] == 0xD1) return i;
  return j.size();
}

std::uint32_t be32(const Bytes& b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

/* A PNG with one byte of its one IDAT changed at `share` of the chunk (1:
   the last, in zlib's check value); its CRC made right again, so only zlib
   and the filters can tell. */
Bytes png_idat_flipped(Bytes b, double share) {
  std::size_t at = 8;
  while (at + 12 <= b.size() && std::memcmp(&b[at + 4], "IDAT", 4) != 0) at += 12 + be32(b, at);
  const std::uint32_t len = be32(b, at);
  b[at + 8 + std::min<std::size_t>(len - 1, static_cast<std::size_t>(len * share))] ^= 0x10;
  const auto crc = static_cast<std::uint32_t>(crc32(0, &b[at + 4], len + 4));
  for (int i = 0; i < 4; ++i) b[at + 8 + len + i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
  return b;
}

/* A chunk of the given type and data, with its length and CRC. */
Bytes png_chunk(const char* type, const unsigned char* data, std::uint32_t n) {
  Bytes c;
  for (int i = 0; i < 4; ++i) c.push_back(static_cast<unsigned char>(n >> (24 - 8 * i)));
  for (int i = 0; i < 4; ++i) c.push_back(static_cast<unsigned char>(type[i]));
  c.insert(c.end(), data, data + n);
  const auto crc = static_cast<std::uint32_t>(crc32(crc32(0, reinterpret_cast<const unsigned char*>(type), 4), data, n));
  for (int i = 0; i < 4; ++i) c.push_back(static_cast<unsigned char>(crc >> (24 - 8 * i)));
  return c;
}

/* The one IDAT split in two, the second holding only zlib's check value,
   one bit of it changed: libpng meets the check only after the last row,
   where a failed check is a warning, not an error. */
Bytes png_check_after_rows(const Bytes& b) {
  std::size_t at = 8;
  while (at + 12 <= b.size() && std::memcmp(&b[at + 4], "IDAT", 4) != 0) at += 12 + be32(b, at);
  const std::uint32_t len = be32(b, at);
  Bytes check(b.begin() + static_cast<std::ptrdiff_t>(at + 8 + len - 4), b.begin() + static_cast<std::ptrdiff_t>(at + 8 + len));
  check[3] ^= 0x01;
  Bytes r(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(at));
  const Bytes first = png_chunk("IDAT", &b[at + 8], len - 4), second = png_chunk("IDAT", check.data(), 4);
  r.insert(r.end(), first.begin(), first.end());
  r.insert(r.end(), second.begin(), second.end());
  r.insert(r.end(), b.begin() + static_cast<std::ptrdiff_t>(at + 12 + len), b.end());
  return r;
}

/* A PNG with a tEXt chunk of wrong CRC before IEND: damage outside the picture. */
Bytes png_bad_text_chunk(Bytes b) {
  const Bytes text = {0, 0, 0, 5, 't', 'E', 'X', 't', 'a', 0, 'b', 'c', 'd', 0xDE, 0xAD, 0xBE, 0xEF};
  b.insert(b.end() - 12, text.begin(), text.end());
  return b;
}

/* The value of a tag of the first directory of a little-endian TIFF, set. */
Bytes tiff_tag_set(Bytes b, unsigned tag, std::uint32_t value) {
  const std::uint32_t dir = b[4] | b[5] << 8 | b[6] << 16 | static_cast<std::uint32_t>(b[7]) << 24;
  const unsigned n = b[dir] | b[dir + 1] << 8;
  for (unsigned i = 0; i < n; ++i) {
    unsigned char* e = &b[dir + 2 + 12 * i];
    if (static_cast<unsigned>(e[0] | e[1] << 8) != tag) continue;
    for (int k = 0; k < 4; ++k) e[8 + k] = static_cast<unsigned char>(value >> (8 * k));
  }
  return b;
}
std::uint32_t tiff_tag(const Bytes& b, unsigned tag) {
  const std::uint32_t dir = b[4] | b[5] << 8 | b[6] << 16 | static_cast<std::uint32_t>(b[7]) << 24;
  const unsigned n = b[dir] | b[dir + 1] << 8;
  for (unsigned i = 0; i < n; ++i) {
    const unsigned char* e = &b[dir + 2 + 12 * i];
    if (static_cast<unsigned>(e[0] | e[1] << 8) == tag) return e[8] | e[9] << 8 | e[10] << 16 | static_cast<std::uint32_t>(e[11]) << 24;
  }
  return 0;
}

/* The PDF with a page's drawing replaced (qpdf): page `k`, new operators. */
Bytes pdf_drawing(const Bytes& b, int k, const std::string& drawing) {
  QPDF q;
  q.processMemoryFile("s.pdf", reinterpret_cast<const char*>(b.data()), b.size());
  QPDFObjectHandle page = q.getAllPages().at(static_cast<std::size_t>(k));
  page.replaceKey("/Contents", QPDFObjectHandle::newStream(&q, drawing));
  QPDFWriter w(q);
  w.setOutputMemory();
  w.write();
  auto buffer = w.getBufferSharedPointer();
  return Bytes(buffer->getBuffer(), buffer->getBuffer() + buffer->getSize());
}

/* The PDF with the first "N 0 obj" of a page made unreadable. */
Bytes pdf_object_spoiled(const Bytes& b, const std::string& object) {
  const std::string s(b.begin(), b.end());
  Bytes r = b;
  r[s.find(object) + object.size() - 3] = 'x';  // "N 0 xbj"
  return r;
}

/* The PDF cut at `share`, its cross-reference table and trailer put back. */
Bytes pdf_cut_keeping_trailer(const Bytes& b, double share) {
  const std::string s(b.begin(), b.end());
  Bytes r = cut(b, static_cast<std::size_t>(b.size() * share));
  r.insert(r.end(), b.begin() + static_cast<std::ptrdiff_t>(s.rfind("\nxref") + 1), b.end());
  return r;
}

/* What reading a file gave: refused at opening, or each page's result. */
struct Outcome {
  std::string pages;   // "refused", or "ok", "FAIL" a page, space-separated
  std::string damage;  // PageSource::damage()
  std::string err;     // standard error
  std::vector<DecodedPage> decoded;
};

Outcome read_all(const std::string& file, const ReadOptions& options = ReadOptions{}) {
  Outcome o;
  testing::internal::CaptureStderr();
  auto src = open_pages(file.c_str(), options);
  if (src == nullptr) {
    o.pages = "refused";
  } else {
    o.damage = src->damage();
    for (int k = 0; k < src->page_count(); ++k) {
      DecodedPage page;
      const bool ok = src->decode(k, &page);
      if (!ok) {
        EXPECT_TRUE(page.bgr.empty()) << "a failed page holds nothing";
      }
      o.pages += std::string(k ? " " : "") + (ok ? "ok" : "FAIL");
      o.decoded.push_back(std::move(page));
    }
  }
  o.err = testing::internal::GetCapturedStderr();
  return o;
}

struct Damage {
  const char* name;
  std::function<Bytes(const FileSamples&)> make;
  const char* pages;  // Outcome::pages
  bool lost_pages;    // damage() not empty
  std::function<std::string(const FileSamples&)> says;  // a piece of the message
};

std::function<std::string(const FileSamples&)> says(const char* text) {
  return [text](const FileSamples&) { return std::string(text); };
}

const Damage kCases[] = {
    // JPEG: libjpeg fills what it lost with grey and warns; the page is refused.
    {"jpeg_cut_in_half", [](const FileSamples& s) { return cut(s.jpeg, s.jpeg.size() / 2); }, "FAIL", false,
     [](const FileSamples& s) { return "the file ends before the picture does (cut short at byte " + std::to_string(s.jpeg.size() / 2) + ", row "; }},
    {"jpeg_cut_near_the_end", [](const FileSamples& s) { return cut(s.jpeg, s.jpeg.size() - 100); }, "FAIL", false,
     [](const FileSamples& s) { return "cut short at byte " + std::to_string(s.jpeg.size() - 100); }},
    {"jpeg_progressive_cut", [](const FileSamples& s) { return cut(s.progressive, s.progressive.size() * 3 / 4); }, "FAIL",
     false, [](const FileSamples& s) { return "(cut short at byte " + std::to_string(s.progressive.size() * 3 / 4) + ")"; }},
    {"jpeg_2000_bytes_corrupt",
     [](const FileSamples& s) { return scramble(s.jpeg, scan_data(s.jpeg) + 1000, 2000); }, "FAIL", false,
     says("damaged data near byte")},
    {"jpeg_progressive_300_bytes_corrupt",
     [](const FileSamples& s) {
       const std::size_t d = scan_data(s.progressive);
       return scramble(s.progressive, d + (s.progressive.size() - d) / 3, 300);
     },
     "FAIL", false, says("Corrupt JPEG data")},
    {"jpeg_restarts_two_bytes_slipped_in", [](const FileSamples& s) { return slipped_in(s.restarts, second_restart(s.restarts)); },
     "FAIL", false, says("(Corrupt JPEG data: 2 extraneous bytes before marker 0xd")},
    // PNG: zlib's and the filters' checks, the file's end.
    {"png_cut_in_half", [](const FileSamples& s) { return cut(s.png, s.png.size() / 2); }, "FAIL", false,
     [](const FileSamples& s) { return "the file is cut short at byte " + std::to_string(s.png.size() / 2) + ", row "; }},
    {"png_cut_before_iend", [](const FileSamples& s) { return cut(s.png, s.png.size() - 12); }, "FAIL", false,
     [](const FileSamples& s) { return "cut short at byte " + std::to_string(s.png.size() - 12) + ", after the last row"; }},
    {"png_idat_byte_early", [](const FileSamples& s) { return png_idat_flipped(s.png, 0.3); }, "FAIL", false,
     says("damaged data at byte")},
    {"png_check_after_the_rows", [](const FileSamples& s) { return png_check_after_rows(s.png); }, "FAIL", false,
     says("after the last row (IDAT: incorrect data check)")},
    {"png_zlib_check_value", [](const FileSamples& s) { return png_idat_flipped(s.png, 1.0); }, "FAIL", false,
     says("incorrect data check")},
    {"png_text_chunk_crc", [](const FileSamples& s) { return png_bad_text_chunk(s.png); }, "ok", false, says("")},
    // TIFF: a chain of pages cut short keeps the pages before the cut.
    {"tiff_cut_at_99_percent", [](const FileSamples& s) { return cut(s.g4, s.g4.size() * 99 / 100); }, "ok ok", true,
     says("the chain of pages breaks after page 2")},
    {"tiff_cut_at_60_percent", [](const FileSamples& s) { return cut(s.g4, s.g4.size() * 6 / 10); }, "ok", true,
     says("page 2 and any after it are missing, page 1 is read")},
    {"tiff_lzw_cut_at_90_percent", [](const FileSamples& s) { return cut(s.lzw, s.lzw.size() * 9 / 10); }, "ok ok", true,
     says("is past the end of the file")},
    {"tiff_cut_before_the_first_page", [](const FileSamples& s) { return cut(s.g4, s.g4.size() / 4); }, "refused", false,
     says("Can not read TIFF directory count")},
    {"tiff_g4_strip_short",
     [](const FileSamples& s) { return tiff_tag_set(s.g4, TIFFTAG_STRIPBYTECOUNTS, tiff_tag(s.g4, TIFFTAG_STRIPBYTECOUNTS) / 2); },
     "FAIL ok ok", false, says("page 1: Fax4Decode:")},
    {"tiff_g4_strip_runs_past_the_end",
     [](const FileSamples& s) {
       const std::uint32_t at = tiff_tag(s.g4, TIFFTAG_STRIPOFFSETS);
       return tiff_tag_set(s.g4, TIFFTAG_STRIPBYTECOUNTS, static_cast<std::uint32_t>(s.g4.size()) - at + 100);
     },
     "FAIL ok ok", false, says("page 1: the file ends before the page's data does (TIFFFillStrip: Read error")},
    {"tiff_g4_strip_corrupt",
     [](const FileSamples& s) { return scramble(s.g4, tiff_tag(s.g4, TIFFTAG_STRIPOFFSETS) + 200, 40); }, "FAIL ok ok",
     false, says("page 1: Fax4Decode: ")},
    {"tiff_lzw_strip_corrupt",
     [](const FileSamples& s) { return scramble(s.lzw, s.lzw.size() / 2, 200); }, "ok FAIL ok", false, says("page 2: ")},
    // PDF: pages that cannot be loaded, content poppler stumbles over.
    {"pdf_cut_in_half", [](const FileSamples& s) { return cut(s.pdf, s.pdf.size() / 2); }, "refused", false,
     says("damaged or not a PDF file (poppler: error: Couldn't find trailer dictionary)")},
    {"pdf_linearized_cut", [](const FileSamples& s) { return cut(s.linear, s.linear.size() * 9 / 10); }, "refused", false,
     says("damaged, no page can be found")},
    {"pdf_page_object_lost", [](const FileSamples& s) { return pdf_object_spoiled(s.pdf, "5 0 obj"); }, "ok ok FAIL", true,
     says("page 3 of 3 cannot be loaded (damaged or cut short); the other 2 are read")},
    {"pdf_cut_keeping_its_trailer", [](const FileSamples& s) { return pdf_cut_keeping_trailer(s.pdf, 0.5); },
     "ok FAIL FAIL", false, says("page 2 is damaged: poppler: ")},
    {"pdf_drawing_damaged",
     [](const FileSamples& s) { return pdf_drawing(s.pdf, 0, "q 115.2 0 0 86.4 0 0 cm /Scan Do Q 1 0 0 RG ["); },
     "FAIL ok ok", false, says("page 1 is damaged: poppler: error")},
};

/* gtest names a failing case by this, not by its bytes. */
void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

class Damaged : public FileSamples, public testing::WithParamInterface<Damage> {};

/* The pixels of a page as the undamaged file gives them. */
void expect_same(const DecodedPage& a, const DecodedPage& b, int k) {
  EXPECT_EQ(a.width, b.width) << "page " << k + 1;
  EXPECT_EQ(a.height, b.height) << "page " << k + 1;
  EXPECT_TRUE(a.bgr == b.bgr) << "page " << k + 1 << " differs from the undamaged file's";
}

const Bytes& source_of(const FileSamples& s, const std::string& name) {
  if (name.rfind("tiff_lzw", 0) == 0) return s.lzw;
  if (name.rfind("tiff", 0) == 0) return s.g4;
  if (name.rfind("pdf", 0) == 0) return s.pdf;
  if (name.rfind("png", 0) == 0) return s.png;
  if (name.find("restarts") != std::string::npos) return s.restarts;
  return name.find("progressive") != std::string::npos ? s.progressive : s.jpeg;
}

}  // namespace

TEST_P(Damaged, RefusedOrReportedWithWhere) {
  make();
  const Damage& d = GetParam();
  const std::string file = path("damaged");
  testfiles::write_bytes(file, d.make(*this));
  const Outcome o = read_all(file);
  EXPECT_EQ(o.pages, d.pages) << o.err;
  EXPECT_EQ(!o.damage.empty(), d.lost_pages) << o.damage;
  EXPECT_NE(o.err.find(d.says(*this)), std::string::npos) << o.err;
  if (d.lost_pages) {
    EXPECT_NE(o.err.find(o.damage), std::string::npos) << "printed when opened: " << o.err;
  }
  // One line per failure (and one for pages lost), each naming the file.
  int failures = d.lost_pages ? 1 : 0;
  for (const DecodedPage& p : o.decoded) failures += p.bgr.empty() ? 1 : 0;
  if (o.pages == "refused") failures = 1;
  std::istringstream lines(o.err);
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) EXPECT_NE(line.find(file), std::string::npos) << line;
  EXPECT_EQ(count, failures) << o.err;
  // The pages read are those of the undamaged file, to the byte.
  testfiles::write_bytes(path("good"), source_of(*this, d.name));
  const Outcome good = read_all(path("good"));
  ASSERT_EQ(good.err, "");
  for (std::size_t k = 0; k < o.decoded.size(); ++k)
    if (!o.decoded[k].bgr.empty()) expect_same(o.decoded[k], good.decoded.at(k), static_cast<int>(k));
}

INSTANTIATE_TEST_SUITE_P(Table, Damaged, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Damage>& i) { return std::string(i.param.name); });

TEST_F(FileSamples, GoodFilesReadWholeAndExact) {
  make();
  // The lossless formats give back the pattern written, to the byte; none
  // reports damage or says a word.
  const std::pair<const char*, const Bytes*> files[] = {{"png", &png}, {"g4", &g4}, {"lzw", &lzw},
                                                        {"jpeg", &jpeg}, {"prog", &progressive}, {"pdf", &pdf},
                                                        {"linear", &linear}};
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    testfiles::write_bytes(path(name), *bytes);
    const Outcome o = read_all(path(name));
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.damage, "");
    EXPECT_EQ(o.pages, std::string(name) == "png" || std::string(name).find('j') == 0 || std::string(name) == "prog"
                           ? "ok"
                           : "ok ok ok");
    for (const DecodedPage& p : o.decoded) EXPECT_EQ(p.note, "");
  }
  const Outcome p = read_all(path("png"));
  const Outcome t = read_all(path("lzw"));
  const Outcome f = read_all(path("g4"));
  ASSERT_EQ(p.decoded.size(), 1u);
  ASSERT_EQ(t.decoded.size(), 3u);
  ASSERT_EQ(f.decoded.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    const std::vector<unsigned char> g = pattern(k);
    for (std::size_t i = 0; i < g.size(); ++i) {
      const unsigned char bilevel = g[i] > 128 ? 0 : 255;  // min-is-white: 1 is black
      ASSERT_EQ(t.decoded[k].bgr[t.decoded[k].channels * i], g[i]) << "LZW page " << k + 1 << " pixel " << i;
      ASSERT_EQ(f.decoded[k].bgr[f.decoded[k].channels * i], bilevel) << "G4 page " << k + 1 << " pixel " << i;
      if (k == 0) {
        ASSERT_EQ(p.decoded[0].bgr[p.decoded[0].channels * i], g[i]) << "PNG pixel " << i;
      }
    }
  }
}

TEST_F(FileSamples, LinearizedPdfReadsAsThePlainOne) {
  make();
  testfiles::write_bytes(path("plain"), pdf);
  testfiles::write_bytes(path("linear"), linear);
  const Outcome a = read_all(path("plain")), b = read_all(path("linear"));
  ASSERT_EQ(a.decoded.size(), 3u);
  ASSERT_EQ(b.decoded.size(), 3u);
  for (int k = 0; k < 3; ++k) expect_same(b.decoded[k], a.decoded[k], k);
}

TEST_F(FileSamples, ADirectoryLoopIsDamage) {
  make();
  // The last directory names the first as its next: libtiff stops there;
  // the pages before the loop are read, and the file is reported damaged.
  Bytes b = g4;
  const std::uint32_t first = b[4] | b[5] << 8 | b[6] << 16 | static_cast<std::uint32_t>(b[7]) << 24;
  testfiles::write_bytes(path("s.tif"), b);
  TIFF* t = TIFFOpen(path("s.tif").c_str(), "r");
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(TIFFSetDirectory(t, 2));
  const std::uint64_t last = TIFFCurrentDirOffset(t);
  TIFFClose(t);
  const unsigned n = b[last] | b[last + 1] << 8;
  for (int i = 0; i < 4; ++i) b[last + 2 + 12 * n + i] = static_cast<unsigned char>(first >> (8 * i));
  testfiles::write_bytes(path("loop.tif"), b);
  const Outcome o = read_all(path("loop.tif"));
  EXPECT_EQ(o.pages, "ok ok ok");
  EXPECT_EQ(o.damage, "the chain of pages loops: after page 3 it leads back to page 1 (byte " +
                          std::to_string(first) + "); pages 1 to 3 are read");
}

/* Pages of 1.2 x 1.7, 2 x 2.5 and 1.2 x 1.7 inches, scanned at 100 dpi,
   read under several limits. A page above the limit comes at the largest
   whole resolution that fits (limit / longer side in inches, rounded down),
   down to 72 dpi; the sizes below are worked out by hand from that. */
struct Oversized : testfiles::TempDir {};

struct Shrunk {
  int width, height;  // 0: the page is refused
  double dpi;
  const char* note;
};

TEST_F(Oversized, PdfPageRenderedAtTheResolutionThatFits) {
  std::vector<testfiles::PdfPage> pages = {{120, 170, 100, pattern(0)}, {200, 250, 100, pattern(1)},
                                           {120, 170, 100, pattern(2)}};
  for (auto& p : pages) p.grey.resize(static_cast<std::size_t>(p.width) * p.height);
  testfiles::write_pdf(path("o.pdf"), pages);
  const struct {
    int max_side;
    Shrunk page[3];
  } cases[] = {
      {250, {{120, 170, 100, ""}, {200, 250, 100, ""}, {120, 170, 100, ""}}},
      // 200 / 2.5 = 80 dpi: 160 x 200.
      {200, {{120, 170, 100, ""}, {160, 200, 80, "rendered at 80 dpi, not 100, to fit 200 pixels"}, {120, 170, 100, ""}}},
      // 150 / 1.7 = 88 dpi: ceil(1.2 * 88) x ceil(1.7 * 88); 150 / 2.5 = 60 dpi, too few.
      {150,
       {{106, 150, 88, "rendered at 88 dpi, not 100, to fit 150 pixels"},
        {0, 0, 0, ""},
        {106, 150, 88, "rendered at 88 dpi, not 100, to fit 150 pixels"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.max_side);
    ReadOptions options;
    options.max_side = c.max_side;
    const Outcome o = read_all(path("o.pdf"), options);
    ASSERT_EQ(o.decoded.size(), 3u);
    for (int k = 0; k < 3; ++k) {
      const Shrunk& want = c.page[k];
      const DecodedPage& got = o.decoded[k];
      EXPECT_EQ(got.width, want.width) << "page " << k + 1;
      EXPECT_EQ(got.height, want.height) << "page " << k + 1;
      EXPECT_EQ(got.note, want.note) << "page " << k + 1;
      EXPECT_NEAR(got.dpi, want.dpi, 0.01) << "page " << k + 1;
    }
    const bool refused = c.page[1].width == 0;
    EXPECT_EQ(o.err, refused ? "Cannot read PDF file " + path("o.pdf") +
                                   ": page 2 is 200 x 250 pixels at 100 dpi, above the limit of 150\n"
                             : "");
  }
}

// A PDF's JPEG stream with stray bytes is refused as the JPEG file is (its
// rows would come out shifted), with libjpeg's words; the good stream reads.
TEST_F(FileSamples, DamagedJpegStreamInAPdfIsRefused) {
  make();
  for (bool damaged : {false, true}) {
    const Bytes b = damaged ? slipped_in(restarts, second_restart(restarts)) : restarts;
    int w = 0, h = 0, n = 0;
    std::vector<unsigned char> samples;
    std::string message;
    const bool ok = decode_dct(std::string(b.begin(), b.end()), 1000, &w, &h, &n, &samples, &message);
    EXPECT_EQ(ok, !damaged) << message;
    if (damaged) {
      EXPECT_NE(message.find("damaged JPEG data (Corrupt JPEG data"), std::string::npos) << message;
      EXPECT_TRUE(samples.empty());
    } else {
      EXPECT_EQ(w, kW);
      EXPECT_EQ(h, kH);
    }
  }
}
