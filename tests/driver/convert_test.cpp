// The grey conversions: the darkness stretch of image_to_grey with the reset
// of the shear, and the clipping of grey_to_image.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "driver/convert.hpp"
#include "core/page.hpp"
#include "test_page.hpp"

using namespace stavefix;

static void set_pixel(Page& pg, int x, int y, int b, int g, int r) {
  unsigned char* p = pg.image[y] + 3 * x;
  p[0] = static_cast<unsigned char>(b);
  p[1] = static_cast<unsigned char>(g);
  p[2] = static_cast<unsigned char>(r);
}

TEST(ImageToGrey, StretchesDarknessToFullRangeAndResetsTheShear) {
  // Darkness 40 .. 200 before the stretch (brightness 215 .. 55).
  const int W = 7, H = 3;
  Page pg = testpage::make(W, H);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      int bright = 215 - (x + W * y) * 160 / (W * H - 1);
      set_pixel(pg, x, y, bright, bright, bright);
      pg.zx[y][x] = 5.0f;  // stale values of an earlier page
    }
  image_to_grey(pg);
  float lo = 1e9f, hi = -1e9f;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      lo = std::min(lo, pg.z[y][x]);
      hi = std::max(hi, pg.z[y][x]);
      EXPECT_EQ(pg.zx[y][x], 0.0f);
    }
  EXPECT_EQ(lo, 0.0f);
  EXPECT_EQ(hi, 255.0f);
  // A middle value: pixel (3, 1) has darkness 120, which maps to (120 - 40) / 160 * 255.
  EXPECT_FLOAT_EQ(pg.z[1][3], static_cast<float>((120.0 - 40.0) / 160.0 * 255.0));
}

TEST(ImageToGrey, MeanOfThreeChannels) {
  Page pg = testpage::make(3, 1);
  set_pixel(pg, 0, 0, 0, 0, 0);
  set_pixel(pg, 1, 0, 255, 255, 255);
  set_pixel(pg, 2, 0, 30, 60, 90);  // mean 60, darkness 195
  image_to_grey(pg);
  EXPECT_FLOAT_EQ(pg.z[0][2], static_cast<float>(195.0 / 255.0 * 255.0));
}

TEST(ImageToGrey, PageOfOneGreyLevelKeepsItsGrey) {
  Page pg = testpage::make(5, 4);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 5; x++) set_pixel(pg, x, y, 100, 100, 100);
  image_to_grey(pg);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 5; x++) EXPECT_EQ(pg.z[y][x], 155.0f);
}

TEST(GreyToImage, ClipsAndInverts) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float v;
    int byte;
  } cases[] = {{0.0f, 255},   {0.5f, 254}, {254.5f, 0},  {255.0f, 0},   {-1e-6f, 255},
               {255.001f, 0}, {nan, 255},  {100.0f, 155}, {1e30f, 0},   {-1e30f, 255}};
  const int n = sizeof cases / sizeof cases[0];
  Page pg = testpage::make(n, 1);
  for (int i = 0; i < n; i++) pg.zo[0][i] = cases[i].v;
  grey_to_image(pg);
  for (int i = 0; i < n; i++) {
    SCOPED_TRACE(cases[i].v);
    const unsigned char* p = pg.image[0] + 3 * i;
    EXPECT_EQ(p[0], cases[i].byte);
    EXPECT_EQ(p[1], cases[i].byte);
    EXPECT_EQ(p[2], cases[i].byte);
  }
}
