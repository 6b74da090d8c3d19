// PNG and PDF Flate data compressed in bands of rows on threads: the files
// decode with libpng to the page's own pixels, the joined zlib stream passes
// zlib's own checks (Adler-32 of the whole), the bytes are the same for any
// thread count, and the bands cost next to nothing against one stream.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "codec/filtered_deflate.hpp"
#include "codec/page_writer.hpp"
#include "pdf/pdf_codecs.hpp"

using namespace stavefix;

namespace {

// A grey or blue, green, red picture, rows stride bytes apart (with a pad
// that must not show), of every byte value in an order the filters differ on:
// smooth areas (Sub, Up, Paeth win), noise (None wins) and edges.
struct Picture {
  int width, height, channels;
  std::size_t stride;
  std::vector<unsigned char> px;
  Picture(int w, int h, bool colour)
      : width(w), height(h), channels(colour ? 3 : 1), stride(static_cast<std::size_t>(w) * channels + 5),
        px(stride * static_cast<std::size_t>(h), 0xEE) {
    unsigned seed = 99;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w * channels; ++x) {
        seed = seed * 1103515245u + 12345u;
        const int zone = (x / 17 + y / 13) % 3;
        const int v = zone == 0 ? x + 2 * y : zone == 1 ? static_cast<int>(seed >> 16) : (x / 5) % 2 * 255;
        px[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x)] = static_cast<unsigned char>(v);
      }
  }
  GreyPage page() const {
    GreyPage p{px.data(), width, height, stride, 300.0};
    p.colour = channels == 3;
    return p;
  }
};

/// The PNG's IDAT chunks joined, and its chunk names in order.
std::vector<unsigned char> idat_of(const std::vector<unsigned char>& file, std::vector<std::string>* names) {
  std::vector<unsigned char> data;
  for (std::size_t p = 8; p + 12 <= file.size();) {
    const std::uint32_t n = std::uint32_t{file[p]} << 24 | file[p + 1] << 16 | file[p + 2] << 8 | file[p + 3];
    const std::string name(file.begin() + static_cast<long>(p) + 4, file.begin() + static_cast<long>(p) + 8);
    names->push_back(name);
    if (name == "IDAT") data.insert(data.end(), file.begin() + static_cast<long>(p) + 8,
                                    file.begin() + static_cast<long>(p + 8 + n));
    p += 12 + n;
  }
  return data;
}

/// zlib's inflate of a whole stream (which checks the Adler-32); empty when
/// the stream is not exactly `size` bytes of data or fails a check.
std::vector<unsigned char> inflate_all(const std::vector<unsigned char>& z, std::size_t size) {
  std::vector<unsigned char> raw(size + 1);
  uLongf got = static_cast<uLongf>(raw.size());
  if (uncompress(raw.data(), &got, z.data(), static_cast<uLong>(z.size())) != Z_OK || got != size) return {};
  raw.resize(size);
  return raw;
}

/// One zlib stream of raw at setting z, for the size the bands are held to.
std::size_t one_stream_size(const std::vector<unsigned char>& raw, DeflateSettings z) {
  z_stream s{};
  EXPECT_EQ(deflateInit2(&s, z.level, Z_DEFLATED, 15, 9, z.strategy), Z_OK);
  std::vector<unsigned char> out(deflateBound(&s, static_cast<uLong>(raw.size())));
  s.next_in = const_cast<unsigned char*>(raw.data());
  s.avail_in = static_cast<uInt>(raw.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
  const std::size_t n = s.total_out;
  deflateEnd(&s);
  return n;
}

/// The pixels libpng reads from a PNG file in memory, as grey or blue,
/// green, red bytes without pad.
std::vector<unsigned char> libpng_pixels(const std::vector<unsigned char>& file, bool colour, int* w, int* h) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  EXPECT_TRUE(png_image_begin_read_from_memory(&img, file.data(), file.size())) << img.message;
  img.format = colour ? PNG_FORMAT_BGR : PNG_FORMAT_GRAY;
  std::vector<unsigned char> px(PNG_IMAGE_SIZE(img));
  EXPECT_TRUE(png_image_finish_read(&img, nullptr, px.data(), 0, nullptr)) << img.message;
  *w = static_cast<int>(img.width);
  *h = static_cast<int>(img.height);
  return px;
}

struct Case {
  int width, height;
  bool colour;
};

// Pages of one row, one column, fewer rows than a band, a band and one row
// more, many bands with a short last one; widths with and without a whole
// number of pixels a filter's step; a stream of several IDAT chunks.
const Case kCases[] = {{1, 1, false},     {1, 700, false},    {5, 3, true},       {1000, 1, false},
                       {333, 788, false}, {257, 1100, true},  {2000, 400, false}, {31, 9000, false},
                       {1500, 1200, true}};

}  // namespace

TEST(BandedPng, EveryPageDecodesToItsPixelsWithTheSameBytesOnAnyThreads) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.colour ? " colour" : " grey"));
    const Picture pic(c.width, c.height, c.colour);
    for (const bool best : {false, true}) {
      WriteOptions o;
      o.compress_best = best;
      o.threads = 1;
      std::vector<unsigned char> one;
      ASSERT_TRUE(encode_png_grey(pic.page(), &one, o));
      for (const int threads : {2, 3, 8}) {
        o.threads = threads;
        std::vector<unsigned char> many;
        ASSERT_TRUE(encode_png_grey(pic.page(), &many, o));
        EXPECT_EQ(many, one) << threads << " threads";
      }
      int w = 0, h = 0;
      const std::vector<unsigned char> back = libpng_pixels(one, c.colour, &w, &h);
      ASSERT_EQ(w, c.width);
      ASSERT_EQ(h, c.height);
      const std::size_t row = static_cast<std::size_t>(c.width) * pic.channels;
      for (int y = 0; y < c.height; ++y)
        for (std::size_t x = 0; x < row; ++x)
          ASSERT_EQ(back[static_cast<std::size_t>(y) * row + x], pic.px[static_cast<std::size_t>(y) * pic.stride + x])
              << "byte " << x << " of row " << y;
      // The joined IDAT data is one zlib stream of every filtered row.
      std::vector<std::string> names;
      const std::vector<unsigned char> z = idat_of(one, &names);
      ASSERT_GE(names.size(), 3u);
      EXPECT_EQ(names.front(), "IHDR");
      EXPECT_EQ(names.back(), "IEND");
      // IDAT chunks of 1 MiB, the last with the rest.
      EXPECT_EQ(std::count(names.begin(), names.end(), "IDAT"),
                static_cast<long>((z.size() + (1u << 20) - 1) >> 20));
      const std::vector<unsigned char> raw = inflate_all(z, (row + 1) * static_cast<std::size_t>(c.height));
      ASSERT_FALSE(raw.empty()) << "zlib refuses the joined stream";
      for (int y = 0; y < c.height; ++y) EXPECT_LE(raw[(row + 1) * static_cast<std::size_t>(y)], 4) << "filter of row " << y;
    }
  }
}

TEST(BandedPng, BandsCostNextToNothingAgainstOneStream) {
  // A page of many bands: its data compressed as one stream with the same
  // setting is at most 1 % smaller.
  const Picture pic(1500, 2000, false);
  std::vector<unsigned char> file;
  ASSERT_TRUE(encode_png_grey(pic.page(), &file, WriteOptions{}));
  std::vector<std::string> names;
  const std::vector<unsigned char> z = idat_of(file, &names);
  const std::vector<unsigned char> raw = inflate_all(z, 1501u * 2000u);
  ASSERT_FALSE(raw.empty());
  ASSERT_GT(2000 / band_rows(1500), 5);
  const std::size_t whole = one_stream_size(raw, deflate_candidates(false).settings[0]);
  EXPECT_LE(static_cast<double>(z.size()), 1.01 * static_cast<double>(whole)) << z.size() << " against " << whole;
}

TEST(BandedPng, BandsHoldSomeQuarterMebibyteAndAtLeastARow) {
  for (const std::size_t row : {std::size_t{1}, std::size_t{2047}, std::size_t{2448}, std::size_t{3 * 4032},
                                std::size_t{1} << 18, std::size_t{1} << 20}) {
    const std::size_t bytes = static_cast<std::size_t>(band_rows(row)) * (row + 1);
    EXPECT_GE(band_rows(row), 1) << row;
    if (band_rows(row) > 1) {
      EXPECT_LE(bytes, std::size_t{1} << 18) << row;
      EXPECT_GT(bytes, std::size_t{1} << 17) << row;
    }
  }
}

TEST(BandedPdfFlate, SameBytesOnAnyThreadsAndInflatesToFilteredRows) {
  for (const Case& c : kCases) {
    if (c.colour) continue;
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const Picture pic(c.width, c.height, false);
    std::string one, many;
    ASSERT_TRUE(flate_png_rows(pic.page(), false, 1, &one));
    ASSERT_TRUE(flate_png_rows(pic.page(), false, 3, &many));
    EXPECT_EQ(many, one);
    const std::vector<unsigned char> z(one.begin(), one.end());
    EXPECT_FALSE(inflate_all(z, (static_cast<std::size_t>(c.width) + 1) * c.height).empty());
  }
}
