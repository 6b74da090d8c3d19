// The library's output options against the command line's: colour, clean,
// black and white, crop and the --show picture give the bytes of the tool's
// files (read back with libpng and a BMP reader of the tests' own).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <stavefix/stavefix.hpp>

#include "api/bmp_pixels.hpp"
#include "api/tinted_page.hpp"
#include "decoded_pixel.hpp"
#include "codec/page_source.hpp"
#include "pagegen/pagegen.hpp"
#include "tool_run.hpp"

namespace {

namespace pg = stavefix::pagegen;
using stavefix::CropTo;
using stavefix::ImageView;
using stavefix::StraightenOptions;
using stavefix::StraightenResult;
using stavefix::Straightener;

/// A bent photo of a page (uneven light, gutter shadow, table and a facing
/// page around it), as red, green, blue; tinted gives the channels tones of
/// their own.
testbmp::Rgb photo(bool tinted) {
  pg::PageParams p;
  p.width = 1000;
  p.height = 1300;
  p.curl = 18;
  p.seed = 5;
  pg::photo_preset(p);
  return testbmp::tinted(
      pg::make_page(p), [](int g) { return g; }, [tinted](int g) { return tinted ? g * 9 / 10 : g; },
      [tinted](int g) { return tinted ? g * 3 / 4 : g; });
}

/// A PNG file's pixels as red, green, blue rows (libpng, through the tool's reader).
testbmp::Rgb read_png_rgb(const std::string& path) {
  testbmp::Rgb out;
  auto src = stavefix::open_png(path.c_str(), stavefix::ReadOptions{});
  stavefix::DecodedPage page;
  if (!src || !src->decode(0, &page)) return out;
  out.width = page.width;
  out.height = page.height;
  out.rgb.resize(3 * static_cast<std::size_t>(page.width) * page.height);
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x) {
      const auto p = testfiles::bgr_at(page, x, y);
      unsigned char* q = &out.rgb[3 * (static_cast<std::size_t>(y) * page.width + x)];
      q[0] = p[2];
      q[1] = p[1];
      q[2] = p[0];
    }
  return out;
}

struct OptionCase {
  const char* name;
  bool tinted;                     // the page in colour
  std::vector<std::string> args;   // the tool's options
  StraightenOptions options;       // the library's
  int channels;                    // of the result
};

StraightenOptions with(bool colour, bool clean, bool bw, CropTo crop) {
  StraightenOptions o;
  o.colour = colour;
  o.clean = clean;
  o.bw = bw;
  o.crop = crop;
  o.show = true;
  return o;
}

class OptionsMatchTool : public ::testing::TestWithParam<OptionCase> {};

/// The tool writes a BMP (24-bit for a colour page) and its --show PNG; the
/// library, given the pixels of the same page, returns both.
TEST_P(OptionsMatchTool, SameBytesAndShowPicture) {
  const OptionCase& c = GetParam();
  const auto dir = testtool::scratch(std::string("api_options_") + c.name);
  const testbmp::Rgb img = photo(c.tinted);
  const std::string input = (dir / "in.bmp").string(), output = (dir / "out.bmp").string(),
                    show = (dir / "show.png").string();
  ASSERT_TRUE(testbmp::write_bmp_rgb(input, img));
  std::vector<std::string> args = c.args;
  for (const std::string& a : {std::string("--show"), show, input, output}) args.push_back(a);
  const testtool::Outcome run = testtool::run_tool(args);
  ASSERT_EQ(run.status, 0) << run.err;
  const testbmp::Rgb tool = testbmp::read_bmp_rgb(output);
  const testbmp::Rgb tool_show = read_png_rgb(show);
  ASSERT_GT(tool.width, 0);
  ASSERT_GT(tool_show.width, 0);

  const ImageView view{img.rgb.data(), img.width, img.height, 3 * static_cast<std::ptrdiff_t>(img.width), 3};
  Straightener s;
  StraightenResult r;
  for (const int threads : {1, 2}) {
    StraightenOptions o = c.options;
    o.threads = threads;
    s.straighten(view, o, &r);
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(r.channels, c.channels);
    EXPECT_EQ(r.width, tool.width);
    EXPECT_EQ(r.height, tool.height);
    EXPECT_TRUE(r.pixels == (c.channels == 3 ? tool.rgb : tool.grey())) << "threads " << threads;
    EXPECT_EQ(r.show_width, tool_show.width);
    EXPECT_EQ(r.show_height, tool_show.height);
    EXPECT_TRUE(r.show == tool_show.rgb) << "threads " << threads;
  }
  // Without show, no picture.
  StraightenOptions o = c.options;
  o.show = false;
  s.straighten(view, o, &r);
  EXPECT_TRUE(r.show.empty());
  EXPECT_EQ(r.show_width, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Options, OptionsMatchTool,
    ::testing::Values(
        OptionCase{"grey", false, {}, with(false, false, false, CropTo::none), 1},
        OptionCase{"colour", true, {"--colour"}, with(true, false, false, CropTo::none), 3},
        OptionCase{"colour_of_a_grey_page", false, {"--colour"}, with(true, false, false, CropTo::none), 1},
        OptionCase{"clean", false, {"--clean"}, with(false, true, false, CropTo::none), 1},
        OptionCase{"bw", true, {"--bw"}, with(false, false, true, CropTo::none), 1},
        OptionCase{"crop_sheet", false, {"--crop"}, with(false, false, false, CropTo::sheet), 1},
        OptionCase{"document_music", false, {"--document", "--crop", "music"},
                   with(false, true, false, CropTo::music), 1},
        OptionCase{"colour_clean", true, {"--colour", "--clean"}, with(true, true, false, CropTo::none), 3},
        OptionCase{"colour_clean_crop", true, {"--colour", "--clean", "--crop"}, with(true, true, false, CropTo::sheet), 3},
        OptionCase{"colour_crop_music", true, {"--colour", "--crop", "music"},
                   with(true, false, false, CropTo::music), 3}),
    [](const ::testing::TestParamInfo<OptionCase>& tc) { return std::string(tc.param.name); });

}  // namespace
