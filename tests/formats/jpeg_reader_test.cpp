// The JPEG reader against files libjpeg writes: every EXIF orientation of a
// progressive photo stands as its tag says, grey and colour baseline files,
// and the resolution of the JFIF header.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/page_source.hpp"
#include "make_files.hpp"

using namespace stavefix;

namespace {

enum Corner { TL, TR, BL, BR };

struct OrientationCase {
  int tag;
  Corner stored_top_left;   // where the stored picture's top-left corner shows
  Corner stored_top_right;  // where its top-right corner shows
};

// The tag's meaning in the EXIF standard's own words: "row 0 is the visual
// top/bottom/left/right side, column 0 is the visual left/right/top/bottom".
const OrientationCase kCases[] = {
    {1, TL, TR},  // row 0 top, column 0 left
    {2, TR, TL},  // row 0 top, column 0 right
    {3, BR, BL},  // row 0 bottom, column 0 right
    {4, BL, BR},  // row 0 bottom, column 0 left
    {5, TL, BL},  // row 0 left, column 0 top
    {6, TR, BR},  // row 0 right, column 0 top
    {7, BR, TR},  // row 0 right, column 0 bottom
    {8, BL, TL},  // row 0 left, column 0 bottom
};

/* mean: average green of the 6 x 6 block at a corner of the decoded page. */
double mean(const DecodedPage& p, Corner c) {
  const int x0 = (c == TR || c == BR) ? p.width - 8 : 2, y0 = (c == BL || c == BR) ? p.height - 8 : 2;
  double s = 0;
  for (int y = y0; y < y0 + 6; ++y)
    for (int x = x0; x < x0 + 6; ++x) s += testfiles::bgr_at(p, x, y)[1];
  return s / 36;
}

class JpegReader : public testfiles::TempDir, public testing::WithParamInterface<OrientationCase> {};

}  // namespace

TEST_P(JpegReader, ProgressivePhotoStandsAsTagged) {
  const OrientationCase& k = GetParam();
  // Stored 48 x 32: black block top-left, mid grey block top-right, white elsewhere.
  const int W = 48, H = 32;
  std::vector<unsigned char> bgr(3 * W * H, 255);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x)
      for (int c = 0; c < 3; ++c) {
        bgr[3 * (y * W + x) + c] = 0;
        bgr[3 * (y * W + W - 1 - x) + c] = 128;
      }
  const std::string file = path("photo.jpg");
  testfiles::write_jpeg(file, W, H, bgr, false, true, k.tag);
  auto src = open_pages(file.c_str(), ReadOptions{});
  ASSERT_NE(src, nullptr);
  DecodedPage page;
  ASSERT_TRUE(src->decode(0, &page));
  const bool turned = k.tag >= 5;
  ASSERT_EQ(page.width, turned ? H : W);
  ASSERT_EQ(page.height, turned ? W : H);
  for (Corner c : {TL, TR, BL, BR}) {
    const double m = mean(page, c);
    if (c == k.stored_top_left)
      EXPECT_LT(m, 20) << "corner " << c;
    else if (c == k.stored_top_right)
      EXPECT_NEAR(m, 128, 20) << "corner " << c;
    else
      EXPECT_GT(m, 235) << "corner " << c;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryTag, JpegReader, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<OrientationCase>& i) {
                           return "tag" + std::to_string(i.param.tag);
                         });

using JpegFiles = testfiles::TempDir;

TEST_F(JpegFiles, GreyAndColourBaselineWithResolution) {
  const int W = 40, H = 24;
  std::vector<unsigned char> bgr(3 * W * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      unsigned char* p = &bgr[3 * (y * W + x)];
      // Left half pure red, right half a grey ramp by row.
      if (x < W / 2)
        p[0] = 0, p[1] = 0, p[2] = 255;
      else
        p[0] = p[1] = p[2] = static_cast<unsigned char>(y * 10);
    }
  for (bool grey : {false, true}) {
    const std::string file = path(grey ? "grey.jpg" : "colour.jpg");
    testfiles::write_jpeg(file, W, H, bgr, grey, false, 0, 100, 150);
    auto src = open_pages(file.c_str(), ReadOptions{});
    ASSERT_NE(src, nullptr);
    DecodedPage page;
    ASSERT_TRUE(src->decode(0, &page));
    ASSERT_EQ(page.width, W);
    ASSERT_EQ(page.height, H);
    EXPECT_EQ(page.dpi, 150.0);
    const auto red = testfiles::bgr_at(page, 5, 12);
    if (grey) {
      EXPECT_EQ(red[0], red[2]);  // grey stays grey: every channel alike
      EXPECT_NEAR(red[1], 0, 3);  // the test maker takes green as the grey
    } else {
      EXPECT_LT(red[0], 20);
      EXPECT_GT(red[2], 235);
    }
    const auto ramp = testfiles::bgr_at(page, 30, 20);
    EXPECT_NEAR(ramp[1], 200, 6);
  }
}
