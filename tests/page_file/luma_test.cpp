// The reader's luma, worked from tables of the three channel products, equals
// 0.299 red + 0.587 green + 0.114 blue evaluated pixel by pixel in double, for
// every one of the 2^24 colours; and the tally over threads equals the tally
// row by row.
#include <gtest/gtest.h>

#include <vector>

#include "page_file/page_tone.hpp"
#include "core/page.hpp"

namespace {

using stavefix::tally_row;

// The luma as the reader defines it, one pixel at a time.
int luma_of(int r, int g, int b) { return static_cast<int>(0.299 * r + 0.587 * g + 0.114 * b); }

TEST(Luma, TableEqualsPerPixelDoublesForEveryColour) {
  long long wrong = 0;
  for (int r = 0; r < 256; ++r) {
    for (int g = 0; g < 256; ++g) {
      for (int b = 0; b < 256; ++b) {
        const unsigned char px[3] = {static_cast<unsigned char>(b), static_cast<unsigned char>(g),
                                     static_cast<unsigned char>(r)};
        int bright = 0, darkest = 256;  // above every luma: darkest becomes the luma
        tally_row(px, 1, &bright, &darkest);
        const int want = luma_of(r, g, b);
        wrong += (darkest != want) + (bright != (want > 224 ? 1 : 0));
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(Luma, TallyOnThreadsEqualsRowByRow) {
  const int W = 97, H = 301;
  std::vector<unsigned char> buf(3 * W * H);
  unsigned s = 12345;
  for (unsigned char& v : buf) {
    s = s * 1103515245u + 12345u;
    v = static_cast<unsigned char>(150 + (s >> 16) % 106);  // bright and mid greys
  }
  const stavefix::PixelRows rows{buf.data(), 3 * W};
  int want_bright = 0, want_darkest = 255;
  for (int y = 0; y < H; ++y) tally_row(rows[y], W, &want_bright, &want_darkest);
  ASSERT_GT(want_bright, 0);
  ASSERT_LT(want_bright, W * H);
  for (int threads : {1, 2, 3, 8}) {
    int bright = 0, darkest = 255;
    stavefix::tally_rows(rows, W, H, threads, &bright, &darkest);
    EXPECT_EQ(bright, want_bright) << threads << " threads";
    EXPECT_EQ(darkest, want_darkest) << threads << " threads";
  }
}

}  // namespace
