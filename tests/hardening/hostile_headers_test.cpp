// Hostile BMP headers through the whole tool: every header field at 0, 1, the
// extremes of its type and just past each limit, and truncation at every field.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bmp_bytes.hpp"
#include "core/page.hpp"
#include "tool_run.hpp"

namespace fs = std::filesystem;

namespace {

// A valid file: 4 x 3 pixels, info header of 40 bytes, every pixel white
// but the first one stored.
std::vector<std::uint8_t> base_file(int bits, std::uint32_t clr_used = 0, std::uint32_t comp = 0) {
  // Each row is padded to four bytes: 24 bits at width 4 gives (96 + 31) / 32 * 4 = 12 bytes, so
  // 36 pixel bytes and a 90-byte file. 8 bits gives 4 bytes a row, and with two palette entries
  // that makes 54 + 8 + 12 = 74 bytes.
  const int W = 4, H = 3;
  // Only depths up to 8 bits get a palette: biClrUsed entries if given, else 1 << bits. Deeper
  // files have none.
  const int entries = bits <= 8 ? (clr_used ? clr_used : 1u << bits) : 0;
  const int row = (bits * W + 31) / 32 * 4;
  bmptest::BmpLayout l;
  l.width = W;
  l.height = H;
  l.bit_count = bits;
  l.compression = comp;
  l.clr_used = clr_used;
  l.size_image = row * H;
  l.pels_per_metre = 0;
  l.palette_pad = 0;
  if (comp == 3) l.masks = {0xFF0000, 0xFF00, 0xFF};
  // Entry 0 is black and every other entry white. The 0xFF row bytes therefore index white at 1, 4
  // and 8 bits, and are white themselves at 24 and 32 bits.
  for (int i = 0; i < entries; i++) l.palette.push_back(i ? 0xFFFFFF : 0);
  l.rows.assign(H, std::vector<unsigned char>(row, 0xFF));
  l.rows[H - 1][0] = 0;  // bottom-up: the bottom row is stored first
  return bmptest::build_bmp(l).b;
}

// Writes the low size bytes of v at offset, least significant first, as the BMP fields are stored.
// Higher bits of v are dropped, so U32 in a 4-byte signed field reads as -1.
void put(std::vector<std::uint8_t>& b, int offset, int size, std::uint64_t v) {
  for (int i = 0; i < size; i++) b[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// One case overwrites one field of one base file. The offset counts from the start of the file: 14
// is biSize, and 54 is the first bit-field mask after a 40-byte header.
struct Case {
  const char* what;
  int bits;           // base file
  std::uint32_t clr;  // base file's biClrUsed
  std::uint32_t comp; // base file's compression
  int offset, size;   // field to set
  std::uint64_t value;
  std::string message;  // expected text on standard error; "" for an accepted file
  int status;
};

// The signed extremes are given as their unsigned bit patterns, since put writes raw bytes.
const std::uint64_t U16 = 0xFFFF, U32 = 0xFFFFFFFF, S32MIN = 0x80000000, S32MAX = 0x7FFFFFFF;
// Cases put each side at this limit and one past it. A side equal to the limit must pass the size
// check.
const std::uint64_t LIM = stavefix::LINEPIX;

// The reader's refusal of a side longer than LINEPIX: the limit in words,
// then the side that passed it.
std::string too_large(const char* side, std::uint64_t n) {
  // Rebuilds the exact tail of the refusal, so a case matches it as a substring of standard error.
  return "above the limit of " + std::to_string(LIM) + " pixels a side (" + side + "(" + std::to_string(n) +
         ") > LINEPIX(" + std::to_string(LIM) + "))\n";
}

// With 256 entries of 4 bytes from byte 54, the table ends at 54 + 1024 = 1078. That is past the
// 74-byte file, so biClrUsed 0, 257 and max all give this text.
const std::string kTableCut = "BMP file cut short: it ends at byte 74, inside the colour table (bytes 54 to 1078)\n";

// Worked limits: bfOffBits 90 points at the end of the 90-byte file, leaving no pixel bytes.
// biWidth at LINEPIX passes the size check but then needs far more than 36 pixel bytes. biBitCount
// 32 on the 24-bit base needs 16 bytes a row, 48 in all. biHeight U32 - 2 reads as -3, a top-down
// file, and is accepted.
const Case cases[] = {
    {"bfType 0", 24, 0, 0, 0, 2, 0, ": not a picture it knows; stavefix reads BMP, PNG, TIFF, JPEG and PDF\n", 1},
    {"bfType 1", 24, 0, 0, 0, 2, 1, ": not a picture it knows; stavefix reads BMP, PNG, TIFF, JPEG and PDF\n", 1},
    {"bfType max", 24, 0, 0, 0, 2, U16, ": not a picture it knows; stavefix reads BMP, PNG, TIFF, JPEG and PDF\n", 1},
    {"bfSize 0", 24, 0, 0, 2, 4, 0, "", 0},
    {"bfSize max", 24, 0, 0, 2, 4, U32, "", 0},
    {"bfReserved1 max", 24, 0, 0, 6, 2, U16, "", 0},
    {"bfReserved2 max", 24, 0, 0, 8, 2, U16, "", 0},
    {"bfOffBits 0", 24, 0, 0, 10, 4, 0, "", 0},
    {"bfOffBits at end", 24, 0, 0, 10, 4, 90, "Unexpected end of BMP file\n", 1},
    {"bfOffBits past end", 24, 0, 0, 10, 4, 91, "Unexpected end of BMP file\n", 1},
    {"bfOffBits max signed", 24, 0, 0, 10, 4, S32MAX, "Unexpected end of BMP file\n", 1},
    {"bfOffBits max", 24, 0, 0, 10, 4, U32, "Unexpected end of BMP file\n", 1},
    {"biSize 0", 24, 0, 0, 14, 4, 0, "Unsupported BMP header\n", 1},
    {"biSize 1", 24, 0, 0, 14, 4, 1, "Unsupported BMP header\n", 1},
    {"biSize 11", 24, 0, 0, 14, 4, 11, "Unsupported BMP header\n", 1},
    {"biSize 13", 24, 0, 0, 14, 4, 13, "Unsupported BMP header size: 13\n", 1},
    {"biSize 39", 24, 0, 0, 14, 4, 39, "Unsupported BMP header size: 39\n", 1},
    {"biSize max, 24 bit", 24, 0, 0, 14, 4, U32, "", 0},
    // The 74-byte file (two palette entries) ends before a table after a 4 GiB header.
    {"biSize max, 8 bit", 8, 2, 0, 14, 4, U32,
     "BMP file cut short: it ends at byte 74, before the colour table (bytes 4294967309 to 4294967317)\n", 1},
    {"biWidth 0", 24, 0, 0, 18, 4, 0, "Invalid BMP image size\n", 1},
    {"biWidth -1", 24, 0, 0, 18, 4, U32, "Invalid BMP image size\n", 1},
    {"biWidth min", 24, 0, 0, 18, 4, S32MIN, "Invalid BMP image size\n", 1},
    {"biWidth max", 24, 0, 0, 18, 4, S32MAX, too_large("width", S32MAX), 1},
    {"biWidth LINEPIX", 24, 0, 0, 18, 4, LIM, "Unexpected end of BMP file\n", 1},
    {"biWidth LINEPIX + 1", 24, 0, 0, 18, 4, LIM + 1, too_large("width", LIM + 1), 1},
    {"biHeight 0", 24, 0, 0, 22, 4, 0, "Invalid BMP image size\n", 1},
    {"biHeight 1", 24, 0, 0, 22, 4, 1, "", 0},
    {"biHeight -3", 24, 0, 0, 22, 4, U32 - 2, "", 0},
    {"biHeight min", 24, 0, 0, 22, 4, S32MIN, "Invalid BMP image size\n", 1},
    {"biHeight max", 24, 0, 0, 22, 4, S32MAX, too_large("height", S32MAX), 1},
    {"biHeight LINEPIX", 24, 0, 0, 22, 4, LIM, "Unexpected end of BMP file\n", 1},
    {"biHeight LINEPIX + 1", 24, 0, 0, 22, 4, LIM + 1, too_large("height", LIM + 1), 1},
    {"biHeight -(LINEPIX + 1)", 24, 0, 0, 22, 4, U32 - LIM, too_large("height", LIM + 1), 1},
    {"biPlanes 0", 24, 0, 0, 26, 2, 0, "Invalid BMP planes\n", 1},
    {"biPlanes 2", 24, 0, 0, 26, 2, 2, "Invalid BMP planes\n", 1},
    {"biPlanes max", 24, 0, 0, 26, 2, U16, "Invalid BMP planes\n", 1},
    {"biBitCount 0", 24, 0, 0, 28, 2, 0, "Unsupported BMP bit depth: 0\n", 1},
    {"biBitCount 2", 24, 0, 0, 28, 2, 2, "Unsupported BMP bit depth: 2\n", 1},
    {"biBitCount 1", 24, 0, 0, 28, 2, 1, "", 0},
    {"biBitCount 32 too long", 24, 0, 0, 28, 2, 32, "Unexpected end of BMP file\n", 1},
    {"biBitCount max", 24, 0, 0, 28, 2, U16, "Unsupported BMP bit depth: 65535\n", 1},
    {"biCompression 1", 24, 0, 0, 30, 4, 1, "RLE-compressed BMP is not supported\n", 1},
    {"biCompression 2", 24, 0, 0, 30, 4, 2, "RLE-compressed BMP is not supported\n", 1},
    {"biCompression 4", 24, 0, 0, 30, 4, 4, "Unsupported BMP compression: 4\n", 1},
    {"biCompression max", 24, 0, 0, 30, 4, U32, "Unsupported BMP compression: 4294967295\n", 1},
    {"biSizeImage max", 24, 0, 0, 34, 4, U32, "", 0},
    {"biXPelsPerMeter max", 24, 0, 0, 38, 4, U32, "", 0},
    {"biYPelsPerMeter min", 24, 0, 0, 42, 4, S32MIN, "", 0},
    {"biClrImportant max", 24, 0, 0, 50, 4, U32, "", 0},
    {"biClrUsed 1 of 2", 8, 2, 0, 46, 4, 1, "", 0},
    // A table of 256 entries (at most) from byte 54 on; the file ends at byte 74.
    {"biClrUsed 0 means 256", 8, 2, 0, 46, 4, 0, kTableCut, 1},
    {"biClrUsed 257", 8, 2, 0, 46, 4, 257, kTableCut, 1},
    {"biClrUsed max", 8, 2, 0, 46, 4, U32, kTableCut, 1},
    {"biClrUsed 3 on 1 bit", 1, 2, 0, 46, 4, 3, "", 0},
    {"red mask 0", 32, 0, 3, 54, 4, 0, "", 0},
    {"green mask all ones", 32, 0, 3, 58, 4, U32, "", 0},
    {"blue mask all ones", 32, 0, 3, 62, 4, U32, "", 0},
};

// A folder per process under the temporary directory, made before and removed after each test, so
// concurrent test runs do not share files.
class HostileHeaders : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("stavefix_hostile_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the tool on the bytes; returns status and standard error.
  std::pair<int, std::string> run_on(const std::vector<std::uint8_t>& bytes) {
    const std::string in = (dir_ / "in.bmp").string(), out = (dir_ / "out.bmp").string();
    // The previous output is removed first, so output_exists reports only what this run wrote.
    fs::remove(out);
    // The temporary stream is flushed and closed at the end of this statement, before the tool
    // opens the file.
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const testtool::Outcome o = testtool::run_tool({in, out});
    return {o.status, o.err};
  }
  bool output_exists() const { return fs::exists(dir_ / "out.bmp"); }

  fs::path dir_;
};

}  // namespace

// Each case starts from a fresh base file, so the overwrites never pile up from case to case.
TEST_F(HostileHeaders, EveryFieldAtItsLimits) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> b = base_file(c.bits, c.clr, c.comp);
    put(b, c.offset, c.size, c.value);
    auto [status, err] = run_on(b);
    EXPECT_EQ(status, c.status) << err;
    // A refused file must print its message and write nothing. An accepted one must report OK and
    // write its output.
    if (!c.message.empty()) {
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
      EXPECT_FALSE(output_exists());
    } else {
      EXPECT_NE(err.find("OK\n"), std::string::npos) << err;
      EXPECT_TRUE(output_exists());
    }
  }
}

// The cut lengths fall at each header field's start, at the end of the 40-byte header (54), inside
// the palette or pixels, and one byte short of the whole file. Every cut must fail with status 1.
TEST_F(HostileHeaders, TruncationAtEveryFieldBoundary) {
  for (int bits : {8, 24}) {
    const std::vector<std::uint8_t> full = base_file(bits, bits == 8 ? 2 : 0);
    for (std::size_t len : {0, 1, 2, 6, 8, 10, 14, 16, 18, 22, 26, 28, 30, 34, 38, 42, 46, 50, 54, 58, 62,
                            static_cast<int>(full.size()) - 1}) {
      SCOPED_TRACE(std::to_string(bits) + " bit, " + std::to_string(len) + " bytes");
      auto [status, err] = run_on(std::vector<std::uint8_t>(full.begin(), full.begin() + len));
      EXPECT_EQ(status, 1) << err;
      // A message follows the "Read: ... " opening on the same line.
      EXPECT_GT(err.size(), err.find(" ... ") + 5) << err;
      EXPECT_EQ(err.back(), '\n');
      EXPECT_FALSE(output_exists());
    }
  }
}
