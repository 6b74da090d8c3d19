// The grey conversions: the darkness stretch of image_to_grey with the reset
// of the shear, the clipping of grey_to_image, and the grey BMP written
// straight from the plane against the one written from those pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "bmp/bmp.hpp"
#include "pipeline/convert.hpp"
#include "core/page.hpp"
#include "test_page.hpp"
#include "tool_run.hpp"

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
  image_to_grey(pg, pg.threads);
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
  image_to_grey(pg, pg.threads);
  EXPECT_FLOAT_EQ(pg.z[0][2], static_cast<float>(195.0 / 255.0 * 255.0));
}

TEST(ImageToGrey, PageOfOneGreyLevelKeepsItsGrey) {
  Page pg = testpage::make(5, 4);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 5; x++) set_pixel(pg, x, y, 100, 100, 100);
  image_to_grey(pg, pg.threads);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 5; x++) EXPECT_EQ(pg.z[y][x], 155.0f);
}

TEST(GreyToImage, ClipsAndInverts) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float v;
    int byte;
  } cases[] = {{0.0f, 255},   {0.5f, 254}, {254.5f, 0},  {255.0f, 0},   {-1e-6f, 255},
               {255.001f, 0}, {nan, 255},  {100.0f, 155}, {1e30f, 0},   {-1e30f, 255},
               {-0.0f, 255},  {1e-45f, 255}, {-1e-45f, 255}, {254.99998f, 0}, {0.99999994f, 254},
               {1.0f, 254},   {std::numeric_limits<float>::infinity(), 0},
               {-std::numeric_limits<float>::infinity(), 255}, {-nan, 255}};
  const int n = sizeof cases / sizeof cases[0];
  Page pg = testpage::make(n, 1);
  for (int i = 0; i < n; i++) pg.zo[0][i] = cases[i].v;
  grey_to_image(pg, pg.threads);
  for (int i = 0; i < n; i++) {
    SCOPED_TRACE(cases[i].v);
    const unsigned char* p = pg.image[0] + 3 * i;
    EXPECT_EQ(p[0], cases[i].byte);
    EXPECT_EQ(p[1], cases[i].byte);
    EXPECT_EQ(p[2], cases[i].byte);
  }
}

namespace {

std::vector<char> file_bytes(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Darkness values that sit on every edge of the conversion, then random ones
// around the range.
float plane_value(int k, std::mt19937& rng) {
  const float inf = std::numeric_limits<float>::infinity();
  const float edges[] = {std::numeric_limits<float>::quiet_NaN(), -0.0f, 0.0f, 1e-45f, -1e-45f,
                         -1e-6f, 0.99999994f, 1.0f, 254.99998f, 255.0f, 255.00002f, inf, -inf,
                         1e30f, -1e30f, 127.5f};
  const int n = sizeof edges / sizeof edges[0];
  if (k < n) return edges[k];
  return std::uniform_real_distribution<float>(-20.0f, 280.0f)(rng);
}

}  // namespace

// The file written straight from the plane is the one that grey_to_image and
// the 8-bit writer make of it, byte for byte and message for message: on row
// lengths with every padding, on pages tall enough to be trimmed, and on
// every edge value of the conversion.
TEST(WriteBmpPlane, SameFileAsThePixelsThroughTheEightBitWriter) {
  const struct {
    int W, H;
  } sizes[] = {{1, 1}, {2, 3}, {3, 7}, {4, 2}, {5, 5}, {7, 20}, {13, 4}, {16, 61}};
  const std::filesystem::path dir = testtool::scratch("plane_writer");
  std::mt19937 rng(5);
  for (const auto& sz : sizes) {
    SCOPED_TRACE(std::to_string(sz.W) + " x " + std::to_string(sz.H));
    Page pg = testpage::make(sz.W, sz.H);
    int k = 0;
    for (int y = 0; y < sz.H; y++)
      for (int x = 0; x < sz.W; x++) pg.zo[y][x] = plane_value((k++ * 7 + sz.W) % 40, rng);
    const std::string plane_file = (dir / "plane.bmp").string();
    const std::string pixel_file = (dir / "pixels.bmp").string();
    testing::internal::CaptureStderr();
    ASSERT_EQ(write_bmp_plane(plane_file.c_str(), pg.zo, sz.W, sz.H), 0);
    const std::string plane_msg = testing::internal::GetCapturedStderr();
    grey_to_image(pg, pg.threads);
    testing::internal::CaptureStderr();
    ASSERT_EQ(write_bmp_8bit(pixel_file.c_str(), pg.image, sz.W, sz.H, 0), 0);
    const std::string pixel_msg = testing::internal::GetCapturedStderr();
    EXPECT_EQ(plane_msg, "Write: " + plane_file + " ... OK\n");
    EXPECT_EQ(pixel_msg, "Write: " + pixel_file + " ... OK\n");
    const std::vector<char> a = file_bytes(plane_file), b = file_bytes(pixel_file);
    EXPECT_GT(a.size(), 1078u);
    EXPECT_TRUE(a == b);
  }
  std::filesystem::remove_all(dir);
}

// A size the writer cannot store is refused with the 8-bit writer's message
// and leaves no file.
TEST(WriteBmpPlane, RefusesBadSizeAndLeavesNoFile) {
  const int over = LINEPIX + 1;
  const struct {
    int w, h;
  } cases[] = {{0, 10}, {10, 0}, {-1, 5}, {over, 10}, {10, over}};
  const std::filesystem::path dir = testtool::scratch("plane_refusal");
  Page pg = testpage::make(4, 4);
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(write_bmp_plane((dir / "x.bmp").c_str(), pg.zo, c.w, c.h), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Invalid image size: " + std::to_string(c.w) + " x " + std::to_string(c.h) + "\n");
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir));
  std::filesystem::remove_all(dir);
}
