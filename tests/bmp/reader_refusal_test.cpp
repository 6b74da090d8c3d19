// Tests of the files read_bmp refuses, with their exact messages, and of the
// pages too large for the working store, which end the run.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "bmp_builder.hpp"

namespace {

using bmptest::BmpLayout;
using bmptest::Bytes;

// A valid 2 x 2 24-bit picture to spoil field by field.
BmpLayout small24() {
  BmpLayout s;
  s.width = 2;
  s.height = 2;
  s.rows = {{0, 0, 0, 9, 9, 9}, {1, 2, 3, 4, 5, 6}};
  return s;
}

// An info header of the given size, cut right after biSize.
Bytes header_only(std::uint32_t size) {
  Bytes b;
  b.u8('B').u8('M').u32(0).u32(0).u32(54).u32(size);
  return b;
}

struct RefusalCase {
  const char* name;
  Bytes bytes;
  std::string message;  // after "Read: <path> ... "; {path} stands for the path
  int margin = 0;
};

// Every refusal that returns -1, with its message.
std::vector<RefusalCase> refusal_cases() {
  std::vector<RefusalCase> c;
  Bytes not_bm = bmptest::build_bmp(small24());
  not_bm.b[1] = 'A';
  c.push_back({"not BM", not_bm, "{path} is not a BMP file\n"});
  c.push_back({"only BM", Bytes().u8('B').u8('M'), "Unsupported BMP header\n"});
  c.push_back({"empty file", Bytes(), "{path} is not a BMP file\n"});
  c.push_back({"biSize 11", header_only(11), "Unsupported BMP header\n"});
  c.push_back({"biSize 13", header_only(13), "Unsupported BMP header size: 13\n"});
  c.push_back({"biSize 39", header_only(39), "Unsupported BMP header size: 39\n"});
  c.push_back({"header cut after biSize", header_only(40), "Invalid BMP planes\n"});

  BmpLayout s = small24();
  s.planes = 2;
  c.push_back({"planes 2", bmptest::build_bmp(s), "Invalid BMP planes\n"});
  for (std::uint32_t comp : {1u, 2u}) {
    s = small24();
    s.compression = comp;
    c.push_back({"RLE", bmptest::build_bmp(s), "RLE-compressed BMP is not supported\n"});
  }
  s = small24();
  s.compression = 4;
  c.push_back({"compression 4", bmptest::build_bmp(s), "Unsupported BMP compression: 4\n"});

  for (std::uint32_t hs : {40u, 12u}) {  // table cut short in both layouts
    BmpLayout p;
    p.header_size = hs;
    p.bit_count = 8;
    p.palette.assign(10, 0x123456);
    c.push_back({hs == 12 ? "core palette short" : "info palette short", bmptest::build_bmp(p),
                 "Cannot read BMP palette\n"});
  }

  const std::int32_t bad_sizes[][2] = {{0, 2}, {2, 0}, {-5, 2}, {INT_MIN, 2}, {2, INT_MIN}};
  for (const auto& wh : bad_sizes) {
    s = small24();
    s.width = wh[0];
    s.height = wh[1];
    s.rows.clear();
    c.push_back({"bad size", bmptest::build_bmp(s), "Invalid BMP image size\n"});
  }

  // Unsupported bit counts are refused before any row is read: no rows here.
  for (unsigned bits : {0u, 2u, 64u}) {
    BmpLayout b;
    b.width = 2;
    b.height = 2;
    b.bit_count = bits;
    if (bits <= 8) b.palette.assign(std::size_t{1} << bits, 0);
    c.push_back({"bit depth", bmptest::build_bmp(b),
                 " Image size (2 x 2), " + std::to_string(bits) + " bit Unsupported BMP bit depth: " +
                     std::to_string(bits) + "\n"});
  }

  Bytes cut = bmptest::build_bmp(small24());
  cut.b.resize(cut.b.size() - 3);  // the second file row is cut short
  c.push_back({"truncated rows", cut, " Image size (2 x 2), 24 bit Unexpected end of BMP file\n"});
  Bytes far = bmptest::build_bmp(small24());
  far.patch_u32(10, 0xFFFFFFF0);  // bfOffBits past the end
  c.push_back({"offset past end", far, " Image size (2 x 2), 24 bit Unexpected end of BMP file\n"});

  c.push_back({"margin half the width", bmptest::build_bmp(small24()),
               " Image size (2 x 2), 24 bit Invalid margin: 1\n", 1});
  c.push_back({"negative margin", bmptest::build_bmp(small24()),
               " Image size (2 x 2), 24 bit Invalid margin: -1\n", -1});
  return c;
}

// Puts the file's path in place of {path}.
std::string expand(std::string msg, const std::string& path) {
  const auto at = msg.find("{path}");
  if (at != std::string::npos) msg.replace(at, 6, path);
  return msg;
}

TEST(ReadRefusals, ExactMessagesAndNoOutput) {
  bmptest::TempDir dir;
  for (const auto& c : refusal_cases()) {
    SCOPED_TRACE(c.name);
    const std::string p = dir.file("bad.bmp");
    bmptest::save(p, c.bytes.b);
    const auto r = bmptest::read_file(p, c.margin);
    EXPECT_EQ(r.ret, -1);
    EXPECT_EQ(r.width, -7);  // out-parameters untouched
    EXPECT_EQ(r.height, -7);
    EXPECT_EQ(r.err, "Read: " + p + " ... " + expand(c.message, p));
  }
}

TEST(ReadRefusals, MissingFileAndNullBuffer) {
  bmptest::TempDir dir;
  const std::string missing = dir.file("none.bmp");
  auto r = bmptest::read_file(missing);
  EXPECT_EQ(r.ret, -1);
  EXPECT_EQ(r.err, "Read: " + missing + " ... Cannot open " + missing + "\n");

  const std::string p = dir.file("ok.bmp");
  bmptest::save(p, bmptest::build_bmp(small24()).b);
  r = bmptest::read_file(p, 0, nullptr);
  EXPECT_EQ(r.ret, -1);
  EXPECT_EQ(r.width, -7);
  EXPECT_EQ(r.err, "Read: " + p + " ...  Image size (2 x 2), 24 bit Cannot allocate image memory\n");
}

struct FatalCase {
  std::uint32_t header_size;
  int width, height;
  const char* message;
};

// A page larger than the working store ends the run with status 1.
TEST(ReadRefusals, TooLargeEndsRun) {
  const FatalCase cases[] = {
      {40, 3751, 1, "width(3751) > LINEPIX(3750)\n"},
      {40, 1, 3751, "height(3751) > LINEPIX(3750)\n"},
      {40, 4000, 4000, "width(4000) > LINEPIX(3750)\n"},
      {40, 1, -3751, "height(3751) > LINEPIX(3750)\n"},
      {12, 65535, 1, "width(65535) > LINEPIX(3750)\n"},
  };
  bmptest::TempDir dir;
  for (const auto& c : cases) {
    BmpLayout s;
    s.header_size = c.header_size;
    s.width = c.width;
    s.height = c.height;
    const std::string p = dir.file("big.bmp");
    bmptest::save(p, bmptest::build_bmp(s).b);
    int status = -1;
    int w = -7, h = -7;
    testing::internal::CaptureStderr();
    try {
      stavefix::read_bmp(p.c_str(), stavefix::image, &w, &h, 0);
    } catch (const stavefix::RunEnd& e) {
      status = e.status;
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1) << c.message;
    EXPECT_EQ(w, -7);
    const int ah = c.height < 0 ? -c.height : c.height;
    EXPECT_EQ(err, "Read: " + p + " ...  Image size (" + std::to_string(c.width) + " x " +
                       std::to_string(ah) + "), 24 bit " + c.message);
  }
}

}  // namespace
