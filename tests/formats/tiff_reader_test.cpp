// The TIFF reader against files libtiff writes: every page of a multi-page
// G4 file, G3, 16-bit grey, tiles, RGB, palette, the photometric senses and
// the resolution in inches and centimetres.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "codec/page_source.hpp"
#include "make_files.hpp"

using namespace stavefix;
using testfiles::TiffPage;

namespace {

/* A page of the given layout with a pattern that differs per page (seed). */
TiffPage make_page(int bits, int spp, int compression, int seed, int width = 37, int height = 21) {
  // Both the width and height defaults are odd, so that 1-bit rows do not end on a byte boundary.
  TiffPage p;
  p.width = width;
  p.height = height;
  p.bits = bits;
  p.samples_per_pixel = spp;
  p.compression = compression;
  // The largest sample value: 1 for bilevel, 255 for 8-bit, 65535 for 16-bit.
  const unsigned max = bits == 16 ? 65535 : (1u << bits) - 1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < spp; ++c)
        p.samples.push_back(bits == 1 ? ((x + seed) / 3 + y) % 2
                                      : static_cast<unsigned>((x * 1013 + y * 7919 + c * 104729 + seed * 31) % (max + 1)));
  return p;
}

/* expected: blue, green, red of pixel (x, y) as the page means it. */
void expected(const TiffPage& p, int x, int y, int bgr[3]) {
  const unsigned* v = &p.samples[(static_cast<std::size_t>(y) * p.width + x) * p.samples_per_pixel];
  // 16-bit samples are divided by 257 and rounded, while shallower ones are scaled with
  // truncation. 1-bit gives 0 or 255, and 8-bit is unchanged.
  auto to8 = [&](unsigned s) {
    return p.bits == 16 ? static_cast<int>(std::lround(s / 257.0)) : static_cast<int>(s * 255 / ((1u << p.bits) - 1));
  };
  // The colormap holds all red entries, then all green, then all blue, n = 2^bits of each at 16
  // bits. The top byte is taken as the 8-bit value.
  if (p.palette) {
    const std::size_t n = std::size_t{1} << p.bits;
    bgr[2] = p.colormap[v[0]] >> 8, bgr[1] = p.colormap[n + v[0]] >> 8, bgr[0] = p.colormap[2 * n + v[0]] >> 8;
  } else if (p.samples_per_pixel == 3) {
    bgr[2] = to8(v[0]), bgr[1] = to8(v[1]), bgr[0] = to8(v[2]);
  } else {
    // With min_is_white, sample 0 means white, so the grey is inverted.
    const int g = p.min_is_white ? 255 - to8(v[0]) : to8(v[0]);
    bgr[0] = bgr[1] = bgr[2] = g;
  }
}

// The expected dpi is the same for every page of a case, and 0 means the reader should report no
// resolution.
struct TiffCase {
  const char* name;
  std::vector<TiffPage> pages;
  double dpi;  // expected
};

std::vector<TiffCase> cases() {
  std::vector<TiffCase> c;
  {
    std::vector<TiffPage> g4;
    for (int s = 0; s < 3; ++s) {
      // The pages measure 40x30, 48x26 and 56x22, so a reader that reused one page's directory for
      // another would fail the size checks.
      g4.push_back(make_page(1, 1, COMPRESSION_CCITTFAX4, s, 40 + 8 * s, 30 - 4 * s));
      g4.back().min_is_white = true;
      g4.back().dpi = 200;
    }
    c.push_back({"g4_three_pages", g4, 200});
  }
  {
    TiffPage p = make_page(1, 1, COMPRESSION_CCITTFAX3, 1);
    p.min_is_white = true;
    // No resolution is set on this page, so the reader is expected to give 0.
    c.push_back({"g3", {p}, 0});
  }
  {
    TiffPage p = make_page(16, 1, COMPRESSION_ADOBE_DEFLATE, 2);
    p.dpi = 300;
    c.push_back({"grey16", {p}, 300});
  }
  {
    TiffPage p = make_page(8, 1, COMPRESSION_LZW, 3, 40, 35);
    p.tile = 16;
    // 118.11 dots per centimetre times 2.54 is 299.9994, within the 0.01 tolerance of 300. A 40x35
    // page in 16-pixel tiles leaves partial tiles on the right and bottom.
    p.dpi = 118.11f;
    p.unit = RESUNIT_CENTIMETER;
    c.push_back({"grey8_tiled_cm", {p}, 300});
  }
  {
    TiffPage p = make_page(8, 1, COMPRESSION_NONE, 4);
    p.min_is_white = true;
    p.dpi = 150;
    // The resolution tag is written, but with no unit it cannot become dpi, so 0 is expected.
    p.unit = RESUNIT_NONE;  // no unit: no resolution
    c.push_back({"grey8_min_is_white", {p}, 0});
  }
  c.push_back({"rgb8", {make_page(8, 3, COMPRESSION_ADOBE_DEFLATE, 5)}, 0});
  {
    // 33x17 is not a multiple of 16 either way, so the last column and row of tiles are mostly
    // padding that must be cut off.
    TiffPage p = make_page(16, 3, COMPRESSION_NONE, 6, 33, 17);
    p.tile = 16;
    c.push_back({"rgb16_tiled", {p}, 0});
  }
  {
    TiffPage p = make_page(8, 1, COMPRESSION_PACKBITS, 7);
    p.palette = true;
    for (int ch = 0; ch < 3; ++ch)
      for (int i = 0; i < 256; ++i) p.colormap.push_back(static_cast<std::uint16_t>(((i * (ch + 3) * 29) % 256) * 257));
    c.push_back({"palette8", {p}, 0});
  }
  return c;
}

// TempDir supplies path(), and WithParamInterface hands each TiffCase to the test.
class TiffReader : public testfiles::TempDir, public testing::WithParamInterface<TiffCase> {};

}  // namespace

TEST_P(TiffReader, DecodesEveryPage) {
  const TiffCase& k = GetParam();
  const std::string file = path("pages.tif");
  testfiles::write_tiff(file, k.pages);
  ASSERT_EQ(sniff_file(file.c_str()), InFormat::tiff);
  auto src = open_pages(file.c_str(), ReadOptions{});
  ASSERT_NE(src, nullptr);
  ASSERT_EQ(src->page_count(), static_cast<int>(k.pages.size()));
  // Pages read out of order, since a reader may be asked for any page.
  for (int i = static_cast<int>(k.pages.size()) - 1; i >= 0; --i) {
    const TiffPage& p = k.pages[i];
    DecodedPage page;
    ASSERT_TRUE(src->decode(i, &page)) << i;
    ASSERT_EQ(page.width, p.width);
    ASSERT_EQ(page.height, p.height);
    EXPECT_NEAR(page.dpi, k.dpi, 0.01);
    int bad = 0;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        int e[3];
        expected(p, x, y, e);
        const auto q = testfiles::bgr_at(page, x, y);
        for (int c = 0; c < 3; ++c)
          if (std::abs(q[c] - e[c]) > (p.bits == 16 ? 1 : 0)) ++bad;
      }
    EXPECT_EQ(bad, 0) << "page " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(AllLayouts, TiffReader, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<TiffCase>& i) { return std::string(i.param.name); });

using OneBitFiles = testfiles::TempDir;

TEST_F(OneBitFiles, SayTheyAre) {
  // A page stored one bit a pixel, in TIFF (G4 or none) and PNG, is marked
  // so a writer can keep it bilevel; 8-bit grey with the same two values,
  // and a 1-bit palette, are not.
  const int W = 19, H = 7;
  std::vector<unsigned> bw;
  // The pattern starts 0, 1, 1, 1, 0 for i = 0..4, because (i*5/3) % 2 gives the same value at
  // some neighbouring indices.
  for (int i = 0; i < W * H; ++i) bw.push_back((i * 5 / 3) % 2);
  struct Case {
    const char* name;
    std::function<void(const std::string&)> write;
    bool one_bit;
  };
  // Each call returns a writer closure that captures its layout by value, so the cases table can
  // hold several independent writers.
  auto tiff = [&](int bits, int compression, bool palette) {
    return [=](const std::string& file) {
      testfiles::TiffPage t;
      t.width = W, t.height = H, t.bits = bits, t.compression = compression, t.palette = palette;
      // 8-bit pages store the same two values as 0 and 255, so only the storage depth differs from
      // the 1-bit cases.
      for (unsigned v : bw) t.samples.push_back(bits == 8 ? v * 255 : v);
      // This is two entries per channel: red, then green, then blue.
      if (palette) t.colormap = {0, 65535, 0, 65535, 0, 0};
      testfiles::write_tiff(file, {t});
    };
  };
  auto png = [&](int depth) {
    return [=](const std::string& file) {
      testfiles::PngLayout l;
      l.width = W, l.height = H, l.colour_type = 0, l.depth = depth;
      for (unsigned v : bw) l.samples.push_back(depth == 8 ? v * 255 : v);
      testfiles::write_png(file, l);
    };
  };
  const Case cases[] = {{"tiff g4", tiff(1, COMPRESSION_CCITTFAX4, false), true},
                        {"tiff 1 bit", tiff(1, COMPRESSION_NONE, false), true},
                        {"tiff 8 bit", tiff(8, COMPRESSION_NONE, false), false},
                        {"tiff 1 bit palette", tiff(1, COMPRESSION_NONE, true), false},
                        {"png 1 bit", png(1), true},
                        {"png 8 bit", png(8), false}};
  for (const Case& c : cases) {
    // The first three letters of the name choose the file, and each case overwrites the previous
    // case's file.
    const std::string file = path(std::string(c.name).substr(0, 3) == "png" ? "p.png" : "t.tif");
    c.write(file);
    auto src = open_pages(file.c_str(), ReadOptions{});
    ASSERT_NE(src, nullptr) << c.name;
    DecodedPage page;
    ASSERT_TRUE(src->decode(0, &page)) << c.name;
    // one_bit must reflect how the file stored the page, not which values the pixels hold.
    EXPECT_EQ(page.one_bit, c.one_bit) << c.name;
  }
}
