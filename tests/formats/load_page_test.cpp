// One page path for every format: the same pixels stored as PNG and as BMP
// come out of load_decoded_page and read_bmp as the same page, byte for
// byte, after the contrast stretch and the page trim, on any row stride.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <string>
#include <vector>

#include "bmp/bmp.hpp"
#include "core/page.hpp"
#include "codec/page_source.hpp"
#include "codec/page_writer.hpp"
#include "make_files.hpp"

using namespace stavefix;

namespace {

struct PageCase {
  const char* name;
  int width, height;
  int darkest;  // a faint scan (darkest above 0) is stretched
  int margin;
};

class SamePage : public testfiles::TempDir, public testing::WithParamInterface<PageCase> {};

}  // namespace

TEST_P(SamePage, PngAndBmpGiveEqualBuffers) {
  const PageCase& k = GetParam();
  std::vector<unsigned char> grey(static_cast<std::size_t>(k.width) * k.height);
  for (int y = 0; y < k.height; ++y)
    for (int x = 0; x < k.width; ++x)
      grey[static_cast<std::size_t>(y) * k.width + x] =
          static_cast<unsigned char>(y % 9 == 4 ? k.darkest : k.darkest + (x * 31 + y * 17) % (256 - k.darkest));
  testfiles::PngLayout s;
  s.width = k.width;
  s.height = k.height;
  s.colour_type = PNG_COLOR_TYPE_GRAY;
  s.samples.assign(grey.begin(), grey.end());
  const std::string png = path("page.png"), bmp = path("page.bmp");
  testfiles::write_png(png, s);
  std::vector<unsigned char> file;
  ASSERT_TRUE(encode_bmp_grey(GreyPage{grey.data(), k.width, k.height, static_cast<std::size_t>(k.width), 0}, &file));
  testfiles::write_bytes(bmp, file);

  Page a;
  int aw = 0, ah = 0;
  testing::internal::CaptureStderr();
  const int share_a = read_bmp(bmp.c_str(), a, &aw, &ah, k.margin);
  testing::internal::GetCapturedStderr();
  ASSERT_GE(share_a, 0);

  // A row stride of its own, wider than the page, with a fill that must stay.
  const std::size_t stride = 3 * static_cast<std::size_t>(k.width) + 13;
  std::vector<unsigned char> b(stride * k.height, 7);
  auto src = open_pages(png.c_str(), ReadOptions{});
  ASSERT_NE(src, nullptr);
  DecodedPage page;
  ASSERT_TRUE(src->decode(0, &page));
  int bw = 0, bh = 0;
  EXPECT_EQ(load_decoded_page(page, b.data(), stride, k.margin, &bw, &bh), share_a);
  ASSERT_EQ(bw, aw);
  ASSERT_EQ(bh, ah);
  ASSERT_EQ(page.channels, a.image.channels);
  for (int y = 0; y < ah; ++y)
    ASSERT_EQ(std::memcmp(a.image[y], b.data() + y * stride, static_cast<std::size_t>(page.channels) * aw), 0)
        << "row " << y;
  for (int y = 0; y < k.height; ++y) EXPECT_EQ(b[y * stride + stride - 1], 7) << "past the row end";
}

INSTANTIATE_TEST_SUITE_P(Pages, SamePage,
                         testing::Values(PageCase{"plain", 40, 30, 0, 0}, PageCase{"faint_stretched", 40, 30, 70, 0},
                                         PageCase{"tall_trimmed", 30, 80, 0, 0},
                                         PageCase{"faint_tall_margin", 31, 90, 90, 3}),
                         [](const testing::TestParamInfo<PageCase>& i) { return std::string(i.param.name); });

TEST(LoadDecodedPage, RefusesPagesThatDoNotFit) {
  DecodedPage p;
  p.width = 10;
  p.height = 2;
  p.bgr.assign(60, 255);
  std::vector<unsigned char> buf(200);
  int w = -1, h = -1;
  testing::internal::CaptureStderr();
  EXPECT_EQ(load_decoded_page(p, buf.data(), 29, 0, &w, &h), -1);  // a row needs 30 bytes
  EXPECT_EQ(load_decoded_page(p, buf.data(), 30, 5, &w, &h), -1);  // margin leaves no column
  p.bgr.resize(59);
  EXPECT_EQ(load_decoded_page(p, buf.data(), 30, 0, &w, &h), -1);  // pixels missing
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(w, -1);
  EXPECT_EQ(h, -1);
  EXPECT_NE(err.find("Invalid margin: 5"), std::string::npos);
}
