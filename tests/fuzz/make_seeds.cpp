// Writes small BMP files of every layout the reader accepts, for the fuzzers'
// seed corpora: core and info headers, 1 to 32 bits, both row orders.
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Bytes {
  std::vector<std::uint8_t> b;
  void u8(unsigned v) { b.push_back(static_cast<std::uint8_t>(v)); }
  void u16(unsigned v) { u8(v & 0xFF), u8(v >> 8 & 0xFF); }
  void u32(std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); }
};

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

std::vector<std::uint8_t> make(const Layout& l, int W, int H) {
  const int entries = l.bits <= 8 ? (l.clr_used ? static_cast<int>(l.clr_used) : 1 << l.bits) : 0;
  const int masks = (l.header == 40 && l.compression == 3) ? 12 : 0;
  const int table = entries * (l.header == 12 ? 3 : 4);
  const std::uint32_t off = 14 + l.header + masks + table;
  const int row = (l.bits * W + 31) / 32 * 4;
  Bytes f;
  f.u8('B'), f.u8('M'), f.u32(off + row * H), f.u16(0), f.u16(0), f.u32(off);
  f.u32(l.header);
  if (l.header == 12) {
    f.u16(W), f.u16(H), f.u16(1), f.u16(l.bits);
  } else {
    f.u32(W), f.u32(l.top_down ? static_cast<std::uint32_t>(-H) : H), f.u16(1), f.u16(l.bits);
    f.u32(l.compression), f.u32(row * H), f.u32(2835), f.u32(2835), f.u32(l.clr_used), f.u32(0);
    std::size_t end = 14 + l.header;
    if (l.header > 40) {
      for (auto m : l.masks) f.u32(m);
      f.u32(0);  // alpha mask
    }
    while (f.b.size() < end) f.u8(0);
    if (masks)
      for (auto m : l.masks) f.u32(m);
  }
  for (int i = 0; i < entries; i++) {
    unsigned g = entries == 1 ? 0 : 255 * i / (entries - 1);
    f.u8(g), f.u8(g), f.u8(g);
    if (l.header != 12) f.u8(0);
  }
  for (int l_ = 0; l_ < H; l_++) {
    const int y = l.top_down ? l_ : H - 1 - l_;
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
    f.b.insert(f.b.end(), r.begin(), r.end());
  }
  return f.b;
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
