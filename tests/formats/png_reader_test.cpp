// The PNG reader against files libpng writes: every colour type at every
// depth, interlaced or not, palette with transparency, alpha flattened onto
// white, 16-bit samples scaled, and the resolution from pHYs.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <string>
#include <vector>

#include "codec/page_source.hpp"
#include "make_files.hpp"

using namespace stavefix;
using testfiles::PngLayout;

namespace {

// One parameter set for the PNG suite: a libpng colour type and bit depth, whether the file is
// written interlaced, and a name that the generator at the bottom turns into the test's suffix.
struct PngCase {
  const char* name;
  int colour_type;
  int depth;
  bool interlace;
};

/* sample: a deterministic spread of values over 0 .. max for each channel. */
unsigned sample(int x, int y, int c, unsigned max) {
  // The x*y term keeps the pattern from being a plain linear ramp, and the modulus keeps each
  // value inside the depth. For example, x=1, y=2, c=0 at depth 1 gives (7+26+0+2) % 2 = 1.
  return static_cast<unsigned>((x * 7 + y * 13 + c * 5 + x * y) % (max + 1));
}

/* to8: the depth's full range mapped onto 0..255, rounded. */
int to8(unsigned v, int depth) {
  // At depth 2, max is 3 and v=1 gives lround(85.0) = 85. At depth 16 this is v/257 rounded.
  const double max = (1u << depth) - 1;
  return static_cast<int>(std::lround(v * 255.0 / max));
}

/* over_white: a colour c with coverage a on white paper, nearest integer. */
int over_white(int c, int a) { return static_cast<int>(std::lround((c * a + 255.0 * (255 - a)) / 255.0)); }

// TempDir supplies path() for the file each case writes, and WithParamInterface supplies
// GetParam().
class PngReader : public testfiles::TempDir, public testing::WithParamInterface<PngCase> {};

}  // namespace

TEST_P(PngReader, DecodesEveryPixel) {
  const PngCase& k = GetParam();
  PngLayout s;
  s.width = 23;
  s.height = 11;
  s.colour_type = k.colour_type;
  s.depth = k.depth;
  s.interlace = k.interlace;
  // 11811 dots per metre is 299.9994 dpi, yet the check below expects exactly 300.0, so the reader
  // must round the pHYs value to that.
  s.per_metre = 11811;  // 300 dpi
  const bool palette = k.colour_type == PNG_COLOR_TYPE_PALETTE;
  // A palette image stores one index per pixel, so it counts as one channel here, like grey.
  const int channels = palette ? 1
                       : k.colour_type == PNG_COLOR_TYPE_GRAY ? 1
                       : k.colour_type == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                       : k.colour_type == PNG_COLOR_TYPE_RGB ? 3
                                                             : 4;
  // The largest sample at this depth, from 1 at depth 1 to 65535 at depth 16. For palettes it is
  // also the largest index, so the palette gets 2^depth entries.
  const unsigned max = (1u << k.depth) - 1;
  if (palette) {
    // Each entry's bytes wrap as unsigned char at depth 8 (i=7 gives 259, stored as 3). The
    // transparency cycles through opaque, fully transparent and 100, so index 1 must come out as
    // plain white.
    for (unsigned i = 0; i <= max; ++i) {
      s.palette.push_back(static_cast<unsigned char>(i * 37));
      s.palette.push_back(static_cast<unsigned char>(255 - i * 11));
      s.palette.push_back(static_cast<unsigned char>(i * 5 + 3));
      s.trns.push_back(static_cast<unsigned char>(i % 3 == 0 ? 255 : i % 3 == 1 ? 0 : 100));
    }
  }
  // Samples are row-major with channels interleaved, the layout the expected-value loop indexes
  // into.
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x)
      for (int c = 0; c < channels; ++c) s.samples.push_back(sample(x, y, c, max));
  const std::string file = path("page.png");
  testfiles::write_png(file, s);

  // The content must be recognised as PNG before the page source is opened.
  ASSERT_EQ(sniff_file(file.c_str()), InFormat::png);
  auto src = open_pages(file.c_str(), ReadOptions{});
  ASSERT_NE(src, nullptr);
  ASSERT_EQ(src->page_count(), 1);
  DecodedPage page;
  ASSERT_TRUE(src->decode(0, &page));
  ASSERT_EQ(page.width, 23);
  ASSERT_EQ(page.height, 11);
  EXPECT_EQ(page.dpi, 300.0);
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      // Points at this pixel's first channel: (y*width + x) * channels.
      const unsigned* v = &s.samples[(static_cast<std::size_t>(y) * s.width + x) * channels];
      // Alpha defaults to opaque for colour types that carry none, and over_white then returns the
      // colour unchanged.
      int r, g, b, a = 255;
      if (palette) {
        r = s.palette[3 * v[0]], g = s.palette[3 * v[0] + 1], b = s.palette[3 * v[0] + 2];
        a = s.trns[v[0]];
      } else if (channels <= 2) {
        r = g = b = to8(v[0], k.depth);
        if (channels == 2) a = to8(v[1], k.depth);
      } else {
        r = to8(v[0], k.depth), g = to8(v[1], k.depth), b = to8(v[2], k.depth);
        if (channels == 4) a = to8(v[3], k.depth);
      }
      // bgr_at yields blue, green, red, so p[0] is checked against b and p[2] against r.
      const auto p = testfiles::bgr_at(page, x, y);
      // Alpha rounding in libpng's 16-to-8 step may move a flattened value by one.
      const int tol = a == 255 || a == 0 ? 0 : 1;
      EXPECT_NEAR(p[0], over_white(b, a), tol) << x << "," << y;
      EXPECT_NEAR(p[1], over_white(g, a), tol) << x << "," << y;
      EXPECT_NEAR(p[2], over_white(r, a), tol) << x << "," << y;
    }
}

// Interlacing is switched on only for grey4, grey_alpha16, rgb8 and palette4. Every colour type is
// covered at each depth the PNG format allows for it.
INSTANTIATE_TEST_SUITE_P(
    AllLayouts, PngReader,
    testing::Values(PngCase{"grey1", PNG_COLOR_TYPE_GRAY, 1, false}, PngCase{"grey2", PNG_COLOR_TYPE_GRAY, 2, false},
                    PngCase{"grey4", PNG_COLOR_TYPE_GRAY, 4, true}, PngCase{"grey8", PNG_COLOR_TYPE_GRAY, 8, false},
                    PngCase{"grey16", PNG_COLOR_TYPE_GRAY, 16, false},
                    PngCase{"grey_alpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false},
                    PngCase{"grey_alpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, true},
                    PngCase{"rgb8", PNG_COLOR_TYPE_RGB, 8, true}, PngCase{"rgb16", PNG_COLOR_TYPE_RGB, 16, false},
                    PngCase{"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false},
                    PngCase{"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false},
                    PngCase{"palette1", PNG_COLOR_TYPE_PALETTE, 1, false},
                    PngCase{"palette2", PNG_COLOR_TYPE_PALETTE, 2, false},
                    PngCase{"palette4", PNG_COLOR_TYPE_PALETTE, 4, true},
                    PngCase{"palette8", PNG_COLOR_TYPE_PALETTE, 8, false}),
    [](const testing::TestParamInfo<PngCase>& i) { return std::string(i.param.name); });
