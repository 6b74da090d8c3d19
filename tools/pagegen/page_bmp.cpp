// A page as a BMP file: written in 8 and 24 bits through the project's writers,
// in 1 bit (black below grey 128) here; read back through the project's reader.
#include <cstdio>
#include <vector>

#include "bmp/bmp.hpp"
#include "core/page.hpp"
#include "pagegen/measure.hpp"
#include "pagegen/pagegen.hpp"

namespace stavefix::pagegen {

namespace {

// Appends v as n little-endian bytes.
void put(std::vector<unsigned char>& b, std::uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// 1-bit BMP with a black (0) and white (1) colour table, rows bottom-up.
bool write_1bit(const Page& page, const std::string& path) {
  const std::uint32_t W = page.width, H = page.height;
  // Each row is padded to whole 32-bit words: a width of 100 takes (100 + 31) / 32 = 4 words, so
  // 16 bytes.
  const std::uint32_t row = (W + 31) / 32 * 4;
  std::vector<unsigned char> b;
  b.reserve(62 + row * H);
  b.push_back('B');
  b.push_back('M');
  // The 62 header bytes are the 14-byte file header, the 40-byte info header and two 4-byte colour
  // entries; the pixel data starts right after them.
  put(b, 62 + row * H, 4);
  put(b, 0, 4);
  put(b, 62, 4);
  put(b, 40, 4);
  put(b, W, 4);
  // A positive height means rows are stored bottom-up, which is why the loop below starts at the
  // last page row.
  put(b, H, 4);
  put(b, 1, 2);
  put(b, 1, 2);
  put(b, 0, 4);
  put(b, row * H, 4);
  put(b, 0, 4);
  put(b, 0, 4);
  put(b, 2, 4);
  put(b, 0, 4);
  put(b, 0x00000000, 4);  // entry 0: black
  put(b, 0x00FFFFFF, 4);  // entry 1: white
  for (std::uint32_t y = H; y-- > 0;) {
    std::vector<unsigned char> bits(row, 0);
    for (std::uint32_t x = 0; x < W; ++x)
      if (page.grey[static_cast<size_t>(y) * W + x] >= 128) bits[x >> 3] |= static_cast<unsigned char>(0x80 >> (x & 7));
    b.insert(b.end(), bits.begin(), bits.end());
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
  // The file is closed even after a short write, and a failed close also counts as failure.
  ok = std::fclose(f) == 0 && ok;
  if (!ok) std::remove(path.c_str());  // no half-written page left behind
  return ok;
}

}  // namespace

bool write_page_bmp(const Page& page, const std::string& path, int bits) {
  if (page.width < 1 || page.height < 1 || page.width > LINEPIX || page.height > LINEPIX) return false;
  // The grey buffer must hold exactly width x height bytes, or the writers would read past it.
  if (static_cast<size_t>(page.width) * page.height != page.grey.size()) return false;
  if (bits == 1) return write_1bit(page, path);
  if (bits != 8 && bits != 24) return false;
  std::vector<unsigned char> pixels(static_cast<size_t>(page.height) * 3 * page.width);
  const PixelRows rows{pixels.data(), 3 * static_cast<std::ptrdiff_t>(page.width)};
  page_to_image(page, rows);
  int r = bits == 8 ? write_bmp_8bit(path.c_str(), rows, page.width, page.height, 0)
                    : write_bmp(path.c_str(), rows, page.width, page.height, 0);
  return r == 0;
}

bool read_page_bmp(const std::string& path, Page& page) {
  stavefix::Page store;
  int w = 0, h = 0;
  // Only a negative return from the reader counts as failure.
  if (read_bmp(path.c_str(), store, &w, &h, 0) < 0) return false;
  page.width = w;
  page.height = h;
  page.grey.resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned char* px = store.image[y] + store.image.channels * x;
      page.grey[static_cast<size_t>(y) * w + x] =
          store.image.channels == 1 ? px[0]
                                    : static_cast<std::uint8_t>((299 * px[2] + 587 * px[1] + 114 * px[0]) / 1000);
    }
  return true;
}

}  // namespace stavefix::pagegen
