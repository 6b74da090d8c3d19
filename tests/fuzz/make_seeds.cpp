// Writes small BMP files of every layout the reader accepts, for the fuzzers'
// seed corpora: core and info headers, 1 to 32 bits, both row orders.
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "../bmp_bytes.hpp"

namespace {

struct Layout {
  const char* name;
  int header;  // 12, 40, 108 or 124
  int bits;
  std::uint32_t compression;
  std::uint32_t masks[3];
  std::uint32_t clr_used;
  bool top_down;
};

/* pixel_value: a pattern with dark lines every 6 rows, so pages hold ridges. */
unsigned level(int x, int y) { return (y % 6 == 2) ? 0 : (x * 37 + y * 11) % 2 ? 230 : 255; }

/* make: the file bytes of layout l at W x H, rows padded by hand. */
std::vector<std::uint8_t> make(const Layout& l, int W, int H) {
  const int entries = l.bits <= 8 ? (l.clr_used ? static_cast<int>(l.clr_used) : 1 << l.bits) : 0;
  const int row = (l.bits * W + 31) / 32 * 4;
  bmptest::BmpLayout f;
  f.header_size = static_cast<std::uint32_t>(l.header);
  f.width = W;
  f.height = l.top_down ? -H : H;
  f.bit_count = static_cast<unsigned>(l.bits);
  f.compression = l.compression;
  f.size_image = static_cast<std::uint32_t>(row * H);
  f.clr_used = l.clr_used;
  f.palette_pad = 0;
  f.header_filler = 0;
  // Longer headers hold the masks (and an alpha mask) at the same place as the
  // bit-field masks that follow a 40-byte header.
  if (l.header > 40 || l.compression == 3) f.masks.assign(l.masks, l.masks + 3);
  if (l.header > 40) f.masks.push_back(0);  // alpha mask
  for (int i = 0; i < entries; i++) {
    const unsigned g = entries == 1 ? 0 : 255 * i / (entries - 1);
    f.palette.push_back(g << 16 | g << 8 | g);
  }
  for (int y = 0; y < H; y++) {
    std::vector<std::uint8_t> r(row, 0);
    for (int x = 0; x < W; x++) {
      const unsigned v = level(x, y);
      switch (l.bits) {
        case 1:
          if (v > 128) r[x / 8] |= 0x80 >> (x % 8);
          break;
        case 4:
          r[x / 2] |= (v * 15 / 255) << (x % 2 ? 0 : 4);
          break;
        case 8:
          r[x] = static_cast<std::uint8_t>(entries == 256 ? v : v * (entries - 1) / 255);
          break;
        case 16: {
          unsigned w = l.compression == 3 && l.masks[1] == 0x7E0
                           ? ((v >> 3) << 11 | (v >> 2) << 5 | v >> 3)
                           : ((v >> 3) << 10 | (v >> 3) << 5 | v >> 3);
          r[2 * x] = w & 0xFF, r[2 * x + 1] = w >> 8;
          break;
        }
        case 24:
          r[3 * x] = r[3 * x + 1] = r[3 * x + 2] = static_cast<std::uint8_t>(v);
          break;
        case 32:
          r[4 * x] = r[4 * x + 1] = r[4 * x + 2] = static_cast<std::uint8_t>(v), r[4 * x + 3] = 0x7F;
          break;
      }
    }
    f.rows.push_back(r);  // top row first; the builder stores them in file order
  }
  return bmptest::build_bmp(f).b;
}

}  // namespace

/* main: make_seeds DIR [W H] writes one file per layout into DIR. */
int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: make_seeds DIR [W H]\n");
    return 2;
  }
  const int W = argc == 4 ? std::atoi(argv[2]) : 13;
  const int H = argc == 4 ? std::atoi(argv[3]) : 9;
  const Layout layouts[] = {
      {"core1", 12, 1, 0, {}, 0, false},
      {"core4", 12, 4, 0, {}, 0, false},
      {"core8", 12, 8, 0, {}, 0, false},
      {"core24", 12, 24, 0, {}, 0, false},
      {"info1", 40, 1, 0, {}, 0, false},
      {"info4", 40, 4, 0, {}, 0, false},
      {"info4_used3", 40, 4, 0, {}, 3, false},
      {"info8", 40, 8, 0, {}, 0, false},
      {"info8_used16", 40, 8, 0, {}, 16, true},
      {"info16", 40, 16, 0, {}, 0, false},
      {"info16_565", 40, 16, 3, {0xF800, 0x07E0, 0x001F}, 0, true},
      {"info24", 40, 24, 0, {}, 0, false},
      {"info24_topdown", 40, 24, 0, {}, 0, true},
      {"info32", 40, 32, 0, {}, 0, false},
      {"info32_fields", 40, 32, 3, {0xFF0000, 0xFF00, 0xFF}, 0, true},
      {"v4_32_fields", 108, 32, 3, {0xFF0000, 0xFF00, 0xFF}, 0, false},
      {"v5_8", 124, 8, 0, {}, 0, false},
  };
  for (const auto& l : layouts) {
    std::vector<std::uint8_t> bytes = make(l, W, H);
    std::string path = std::string(argv[1]) + "/" + l.name + ".bmp";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
      std::perror(path.c_str());
      return 1;
    }
  }
  return 0;
}
