// A reader of the BMP files the tests compare, written apart from the tool's:
// 8-bit (through the colour table) and 24-bit, either row order, as red,
// green, blue rows. Enough for the tool's outputs and the tests' inputs.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testbmp {

struct Rgb {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;  // width * 3 bytes a row, row 0 at the top

  // The grey of each pixel when every pixel is grey (r == g == b), else empty.
  std::vector<unsigned char> grey() const {
    std::vector<unsigned char> g(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < g.size(); ++i) {
      if (rgb[3 * i] != rgb[3 * i + 1] || rgb[3 * i] != rgb[3 * i + 2]) return {};
      g[i] = rgb[3 * i];
    }
    return g;
  }
};

inline std::uint32_t le(const std::vector<unsigned char>& b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
  return v;
}

/// Empty (width 0) when the file is missing or of another layout.
inline Rgb read_bmp_rgb(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), {});
  Rgb out;
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return out;
  const std::uint32_t off = le(b, 10, 4), hdr = le(b, 14, 4);
  const int w = static_cast<int>(le(b, 18, 4));
  int h = static_cast<int>(le(b, 22, 4));
  const int bits = static_cast<int>(le(b, 28, 2));
  const bool top_down = h < 0;
  if (top_down) h = -h;
  if ((bits != 8 && bits != 24) || le(b, 30, 4) != 0) return out;
  const std::size_t row = (static_cast<std::size_t>(bits) * w + 31) / 32 * 4;
  if (b.size() < off + row * h) return out;
  out.width = w;
  out.height = h;
  out.rgb.resize(static_cast<std::size_t>(w) * h * 3);
  const std::size_t table = 14 + hdr;
  for (int l = 0; l < h; ++l) {
    const int y = top_down ? l : h - 1 - l;
    const unsigned char* src = b.data() + off + row * l;
    unsigned char* dst = out.rgb.data() + static_cast<std::size_t>(y) * w * 3;
    for (int x = 0; x < w; ++x) {
      const unsigned char* p = bits == 24 ? src + 3 * x : b.data() + table + 4 * src[x];
      dst[3 * x] = p[2];
      dst[3 * x + 1] = p[1];
      dst[3 * x + 2] = p[0];
    }
  }
  return out;
}

/// Writes a 24-bit BMP of red, green, blue rows (bottom row first, as usual).
inline bool write_bmp_rgb(const std::string& path, const Rgb& img) {
  const std::size_t row = (24u * img.width + 31) / 32 * 4;
  std::vector<unsigned char> b(54 + row * img.height, 0);
  auto put = [&](std::size_t at, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put(2, static_cast<std::uint32_t>(b.size()), 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, static_cast<std::uint32_t>(img.width), 4);
  put(22, static_cast<std::uint32_t>(img.height), 4);
  put(26, 1, 2);
  put(28, 24, 2);
  for (int y = 0; y < img.height; ++y) {
    unsigned char* dst = b.data() + 54 + row * (img.height - 1 - y);
    const unsigned char* src = img.rgb.data() + static_cast<std::size_t>(y) * img.width * 3;
    for (int x = 0; x < img.width; ++x) {
      dst[3 * x] = src[3 * x + 2];
      dst[3 * x + 1] = src[3 * x + 1];
      dst[3 * x + 2] = src[3 * x];
    }
  }
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return static_cast<bool>(out);
}

}  // namespace testbmp
