// Tests of the files read_bmp refuses, with their exact messages: among them
// pages larger than LINEPIX and pages for which no memory can be had.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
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
    const Bytes b = bmptest::build_bmp(p);
    // The table starts after the file and info headers: 256 entries of 4
    // bytes (3 in the core layout).
    const std::string table = hs == 12 ? "(bytes 26 to 794)" : "(bytes 54 to 1078)";
    c.push_back({hs == 12 ? "core palette short" : "info palette short", b,
                 "BMP file cut short: it ends at byte " + std::to_string(b.b.size()) + ", inside the colour table " +
                     table + "\n"});
  }
  {  // a whole 8-bit file cut at byte 300, in the middle of its table
    BmpLayout p;
    p.width = 2;
    p.height = 2;
    p.bit_count = 8;
    p.palette.assign(256, 0x0A0B0C);
    p.rows = {{1, 2, 0, 0}, {3, 4, 0, 0}};
    Bytes b = bmptest::build_bmp(p);
    b.b.resize(300);
    c.push_back({"cut in the table", b,
                 "BMP file cut short: it ends at byte 300, inside the colour table (bytes 54 to 1078)\n"});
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

TEST(ReadRefusals, MissingFile) {
  bmptest::TempDir dir;
  const std::string missing = dir.file("none.bmp");
  const auto r = bmptest::read_file(missing);
  EXPECT_EQ(r.ret, -1);
  EXPECT_EQ(r.err, "Read: " + missing + " ... Cannot open " + missing + "\n");
}

// Under AddressSanitizer an address-space limit cannot be set meaningfully.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// The process's address space capped a little above what it uses now, so a
// large allocation fails; the old cap comes back at the end of the scope.
struct AddressSpaceCap {
  rlimit old{};
  AddressSpaceCap() {
    long pages = 0;
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (f != nullptr) {
      if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
      std::fclose(f);
    }
    getrlimit(RLIMIT_AS, &old);
    rlimit cap = old;
    cap.rlim_cur = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (64 << 20);
    setrlimit(RLIMIT_AS, &cap);
  }
  ~AddressSpaceCap() { setrlimit(RLIMIT_AS, &old); }
};

// A picture within LINEPIX for which no memory can be had is refused after
// its size line; the reader sizes the buffer only after every header check.
TEST(ReadRefusals, NoMemoryForThePixels) {
  if (kAddressSanitizer) GTEST_SKIP() << "address-space cap not usable under AddressSanitizer";
  bmptest::TempDir dir;
  BmpLayout s;
  s.width = stavefix::LINEPIX;  // 432 MB of pixels
  s.height = stavefix::LINEPIX;
  const std::string p = dir.file("huge.bmp");
  bmptest::save(p, bmptest::build_bmp(s).b);
  bmptest::ReadResult r;
  {
    AddressSpaceCap cap;
    r = bmptest::read_file(p);
  }
  EXPECT_EQ(r.ret, -1);
  EXPECT_EQ(r.width, -7);
  const std::string n = std::to_string(stavefix::LINEPIX);
  EXPECT_EQ(r.err, "Read: " + p + " ...  Image size (" + n + " x " + n +
                       "), 24 bit Cannot allocate image memory\n");
}

struct TooLargeCase {
  std::uint32_t header_size;
  int width, height;
  const char* side;  // "width" or "height": the side named in the message
  int reported;      // the size named in the message
};

// A page larger than LINEPIX on a side is refused (it used to end the run)
// before its pixel buffer is sized; the reader goes on with later files.
TEST(ReadRefusals, TooLargeIsRefusedBeforeAnyAllocation) {
  const int over = stavefix::LINEPIX + 1;
  const TooLargeCase cases[] = {
      {40, over, 1, "width", over},
      {40, 1, over, "height", over},
      {40, 20000, 20000, "width", 20000},
      {40, 1, -over, "height", over},
      {12, 65535, 1, "width", 65535},
  };
  bmptest::TempDir dir;
  const std::string small = dir.file("small.bmp");
  bmptest::save(small, bmptest::build_bmp(small24()).b);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    BmpLayout s;
    s.header_size = c.header_size;
    s.width = c.width;
    s.height = c.height;
    const std::string p = dir.file("big.bmp");
    bmptest::save(p, bmptest::build_bmp(s).b);
    const std::size_t held = bmptest::page().pixel_store.size();
    const auto r = bmptest::read_file(p);
    EXPECT_EQ(r.ret, -1);
    EXPECT_EQ(r.width, -7);
    EXPECT_EQ(bmptest::page().pixel_store.size(), held);
    const int ah = c.height < 0 ? -c.height : c.height;
    EXPECT_EQ(r.err, "Read: " + p + " ...  Image size (" + std::to_string(c.width) + " x " +
                         std::to_string(ah) + "), 24 bit is too large: " + std::to_string(c.width) + " x " +
                         std::to_string(ah) + " pixels, above the limit of " + std::to_string(stavefix::LINEPIX) +
                         " pixels a side (" + c.side + "(" + std::to_string(c.reported) + ") > LINEPIX(" +
                         std::to_string(stavefix::LINEPIX) + "))\n");
    // The next file reads as usual.
    EXPECT_GE(bmptest::read_file(small).ret, 0);
  }
}

}  // namespace
