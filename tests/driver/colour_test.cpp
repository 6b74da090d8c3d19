// --colour: a colour page keeps its colours, moved by the field its grey page
// is straightened with. Oracle: the warp is linear, so the mean of the three
// straightened channels is the straightened grey page, within rounding, in
// every output format.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "bmp/bmp.hpp"
#include "decoded_pixel.hpp"
#include "codec/page_source.hpp"
#include "codec/page_writer.hpp"
#include "pagegen/pagegen.hpp"
#include "small_music.hpp"
#include "tool_run.hpp"

namespace fs = std::filesystem;
using testtool::run_tool;

namespace {

/// Any output file's first page as blue, green, red rows (BMP through the
/// BMP reader).
stavefix::DecodedPage decode(const fs::path& p) {
  stavefix::DecodedPage page;
  testing::internal::CaptureStderr();
  if (p.extension() == ".bmp") {
    static stavefix::Page pg;
    if (stavefix::read_bmp(p.string().c_str(), pg, &page.width, &page.height, 0) >= 0)
      for (int y = 0; y < page.height; ++y) {
        page.channels = pg.image.channels;
        page.bgr.insert(page.bgr.end(), pg.image[y], pg.image[y] + page.channels * page.width);
      }
    testing::internal::GetCapturedStderr();
    return page;
  }
  auto src = stavefix::open_pages(p.string().c_str(), stavefix::ReadOptions{});
  if (src) src->decode(0, &page);
  testing::internal::GetCapturedStderr();
  return page;
}

}  // namespace

TEST(Colour, ChannelsAverageToTheGreyPageInEveryFormat) {
  const fs::path dir = testtool::scratch("colour");
  const auto music = stavefix::pagegen::make_page(testtool::small_music());
  const int W = music.width, H = music.height;
  // Ink of the upper half red, of the lower half blue; paper white, and the
  // darkest ink black, so the grey page's stretch changes nothing.
  std::vector<unsigned char> bgr(static_cast<std::size_t>(W) * H * 3);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const unsigned char g = music.grey[static_cast<std::size_t>(y) * W + x];
      unsigned char* p = &bgr[(static_cast<std::size_t>(y) * W + x) * 3];
      const unsigned char lift = static_cast<unsigned char>(255 - (255 - g) / 3);
      p[0] = p[1] = p[2] = g;
      if (g != 0) (y < H / 2 ? p[2] : p[0]) = lift;
    }
  bgr[0] = bgr[1] = bgr[2] = 0;
  ASSERT_TRUE(stavefix::write_png_bgr((dir / "in.png").string(), bgr.data(), 3 * static_cast<std::size_t>(W), W, H, 150));

  ASSERT_EQ(run_tool({(dir / "in.png").string(), (dir / "grey.png").string()}).status, 0);
  const stavefix::DecodedPage grey = decode(dir / "grey.png");
  ASSERT_EQ(grey.width, W);
  const struct {
    const char* name;
    double mean_tolerance;  // mean |channel mean - grey| (JPEG is lossy)
    double max_tolerance;
  } outputs[] = {{"c.png", 0.05, 1.0}, {"c.tif", 0.05, 1.0}, {"c.bmp", 0.05, 1.0},
                 {"c.pdf", 0.05, 1.0}, {"c.jpg", 2.5, 255.0}};
  for (const auto& o : outputs) {
    SCOPED_TRACE(o.name);
    const testtool::Outcome run = run_tool({"--colour", (dir / "in.png").string(), (dir / o.name).string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const stavefix::DecodedPage c = decode(dir / o.name);
    ASSERT_EQ(c.width, W);
    ASSERT_EQ(c.height, H);
    double sum = 0, worst = 0;
    long red = 0, blue = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(W) * H; ++i) {
      const auto p = testfiles::bgr_at(c, static_cast<int>(i % W), static_cast<int>(i / W));
      const double d = std::fabs((p[0] + p[1] + p[2]) / 3.0 - testfiles::bgr_at(grey, static_cast<int>(i % W), static_cast<int>(i / W))[0]);
      sum += d;
      worst = std::max(worst, d);
      red += p[2] > p[0] + 40;
      blue += p[0] > p[2] + 40;
    }
    EXPECT_LE(sum / (static_cast<double>(W) * H), o.mean_tolerance);
    EXPECT_LE(worst, o.max_tolerance);
    EXPECT_GT(red, 1000);  // the colours are kept
    EXPECT_GT(blue, 1000);
  }
  // A grey page stays on the grey path: the same bytes with and without.
  ASSERT_EQ(run_tool({"--colour", (dir / "grey.png").string(), (dir / "g2.png").string()}).status, 0);
  ASSERT_EQ(run_tool({(dir / "grey.png").string(), (dir / "g1.png").string()}).status, 0);
  EXPECT_EQ(decode(dir / "g1.png").bgr, decode(dir / "g2.png").bgr);
  fs::remove_all(dir);
}
