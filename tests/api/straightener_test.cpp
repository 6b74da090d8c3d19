// The library against the command line: the same pages give the same bytes
// (the tool's own output file is the oracle), any row layout and thread
// count; refusals come back as values, and nothing reaches standard error.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <stavefix/stavefix.hpp>

#include "api/bmp_pixels.hpp"
#include "api/tinted_page.hpp"
#include "pagegen/pagegen.hpp"
#include "tool_run.hpp"

namespace {

namespace pg = stavefix::pagegen;
using stavefix::ImageView;
using stavefix::Status;
using stavefix::StraightenOptions;
using stavefix::StraightenResult;
using stavefix::Straightener;

/// A bent generated page as red, green, blue rows; tinted gives each
/// channel its own tone, so that a swap of red and blue shows; turned by
/// `turn` degrees.
testbmp::Rgb generated(bool tinted, std::uint32_t seed, double turn = 0.0) {
  pg::PageParams p;
  p.turn_deg = turn;
  p.curl = 18;
  p.skew_deg = 0.8;
  p.spine = 6;
  p.wave = 2;
  p.blur = 0.7;
  p.noise = 6;
  p.seed = seed;
  return testbmp::tinted(
      pg::make_page(p), [tinted](int g) { return tinted ? g * 3 / 4 : g; }, [](int g) { return g; },
      [tinted](int g) { return tinted ? 40 + g * 215 / 255 : g; });
}

/// A view of img: grey when every pixel is grey, else RGB.
struct Held {
  std::vector<unsigned char> bytes;
  ImageView view;
};

Held view_of(const testbmp::Rgb& img) {
  Held h;
  h.bytes = img.grey();
  const bool grey = !h.bytes.empty();
  if (!grey) h.bytes = img.rgb;
  const int ch = grey ? 1 : 3;
  h.view = ImageView{h.bytes.data(), img.width, img.height,
                     static_cast<std::ptrdiff_t>(img.width) * ch, ch};
  return h;
}

struct ToolCase {
  const char* name;
  const char* file;  // a page of tests/data, or "" for a generated one
  bool tinted;       // generated: RGB with distinct channels
  std::vector<std::string> tilts;
  bool upright = false;  // --upright; a generated page is then turned 2 degrees
};

class LibraryMatchesTool : public ::testing::TestWithParam<ToolCase> {};

/// The tool reads the file (BMP, 8- or 24-bit) and writes its straightened
/// BMP; the library gets the pixels the file holds.
TEST_P(LibraryMatchesTool, SameBytes) {
  const ToolCase& c = GetParam();
  const auto dir = testtool::scratch(std::string("api_") + c.name);
  std::string input = (dir / "in.bmp").string();
  testbmp::Rgb img;
  if (*c.file) {
    input = std::string(TEST_PAGES) + "/" + c.file;
    img = testbmp::read_bmp_rgb(input);
  } else {
    img = generated(c.tinted, 7, c.upright ? 2.0 : 0.0);
    ASSERT_TRUE(testbmp::write_bmp_rgb(input, img));
  }
  ASSERT_GT(img.width, 0);
  const std::string output = (dir / "out.bmp").string();
  std::vector<std::string> args{"--threads", "2", input, output};
  if (c.upright) args.insert(args.begin(), "--upright");
  args.insert(args.end(), c.tilts.begin(), c.tilts.end());
  const testtool::Outcome run = testtool::run_tool(args);
  ASSERT_EQ(run.status, 0) << run.err;
  const testbmp::Rgb tool = testbmp::read_bmp_rgb(output);
  const std::vector<unsigned char> want = tool.grey();
  ASSERT_FALSE(want.empty());

  Held held = view_of(img);
  EXPECT_EQ(held.view.channels, c.tinted ? 3 : 1);
  StraightenOptions opt;
  opt.upright = c.upright;
  opt.tilt = !c.tilts.empty();
  if (opt.tilt) {
    opt.tilt_left = std::stod(c.tilts[0]);
    opt.tilt_right = std::stod(c.tilts[1]);
  }
  Straightener s;
  for (const int threads : {1, 2}) {
    opt.threads = threads;
    testing::internal::CaptureStderr();
    const StraightenResult r = s.straighten(held.view, opt);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(r.width, tool.width);
    EXPECT_EQ(r.height, tool.height);
    EXPECT_TRUE(r.pixels == want) << "threads " << threads;
    EXPECT_EQ(r.page.width, r.width);
    // The stages' progress text lands in the report.
    EXPECT_NE(r.page.messages.find("detect "), std::string::npos) << r.page.messages;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, LibraryMatchesTool,
    ::testing::Values(ToolCase{"piano", "engraved-piano-150dpi.bmp", false, {}},
                      ToolCase{"song", "engraved-song-150dpi.bmp", false, {}},
                      ToolCase{"song_tilted", "engraved-song-150dpi.bmp", false, {"6", "-4"}},
                      ToolCase{"bent_grey", "", false, {}},
                      ToolCase{"bent_rgb", "", true, {}},
                      ToolCase{"turned_upright", "", false, {}, true},
                      ToolCase{"turned_upright_tilted", "", false, {"3", "3"}, true}),
    [](const ::testing::TestParamInfo<ToolCase>& tc) { return std::string(tc.param.name); });

/// Rows padded, rows stored bottom up, RGB of equal channels: the same page
/// in every layout gives the same bytes, and one Straightener used for a
/// larger page in between gives them again.
TEST(LibraryLayouts, SameBytesForEveryLayout) {
  const testbmp::Rgb img = generated(false, 3);
  const std::vector<unsigned char> grey = img.grey();
  ASSERT_FALSE(grey.empty());
  const int W = img.width, H = img.height;
  Straightener s;
  StraightenOptions opt;
  opt.threads = 2;
  const StraightenResult base = s.straighten({grey.data(), W, H, W, 1}, opt);
  ASSERT_TRUE(base.ok()) << base.message;
  ASSERT_GT(base.page.staves.size(), 0u);

  std::vector<unsigned char> padded(static_cast<std::size_t>(W + 13) * H, 77);
  std::vector<unsigned char> flipped(grey.size());
  for (int y = 0; y < H; ++y) {
    std::copy_n(grey.begin() + static_cast<std::ptrdiff_t>(y) * W, W,
                padded.begin() + static_cast<std::ptrdiff_t>(y) * (W + 13));
    std::copy_n(grey.begin() + static_cast<std::ptrdiff_t>(y) * W, W,
                flipped.begin() + static_cast<std::ptrdiff_t>(H - 1 - y) * W);
  }
  const std::vector<unsigned char> big(static_cast<std::size_t>(2 * W) * 2 * H, 200);
  struct Layout {
    const char* name;
    ImageView view;
  } layouts[] = {
      {"padded", {padded.data(), W, H, W + 13, 1}},
      {"bottom up", {flipped.data() + static_cast<std::ptrdiff_t>(H - 1) * W, W, H, -W, 1}},
      {"rgb", {img.rgb.data(), W, H, 3 * W, 3}},
  };
  for (const Layout& l : layouts) {
    const StraightenResult r = s.straighten(l.view, opt);
    ASSERT_TRUE(r.ok()) << l.name << ": " << r.message;
    EXPECT_TRUE(r.pixels == base.pixels) << l.name;
    const StraightenResult other = s.straighten({big.data(), 2 * W, 2 * H, 2 * W, 1}, opt);
    EXPECT_TRUE(other.ok()) << other.message;
  }
  opt.threads = 1;
  StraightenResult into;
  s.straighten({grey.data(), W, H, W, 1}, opt, &into);
  EXPECT_TRUE(into.pixels == base.pixels);
  EXPECT_EQ(into.page.staves.size(), base.page.staves.size());
}

/// Refusals as values, with a message that names the fault; nothing printed.
TEST(LibraryRefusals, BadViewsAndOptions) {
  std::vector<unsigned char> px(64 * 64, 255);
  const unsigned char* p = px.data();
  StraightenOptions tilt;
  tilt.tilt = true;
  tilt.tilt_left = 30;
  StraightenOptions dpi;
  dpi.dpi = -1;
  StraightenOptions colour_bw;
  colour_bw.colour = colour_bw.bw = true;
  StraightenOptions colour_document_bw = colour_bw;
  colour_document_bw.clean = true;
  colour_document_bw.crop = stavefix::CropTo::sheet;
  StraightenOptions crop;
  crop.crop = static_cast<stavefix::CropTo>(7);
  StraightenOptions threads_below, threads_above;
  threads_below.threads = -3;
  threads_above.threads = 1025;
  StraightenOptions tilt_unset;
  tilt_unset.tilt_right = 5;
  StraightenOptions tilt_nan;
  tilt_nan.tilt = true;
  tilt_nan.tilt_left = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    ImageView view;
    StraightenOptions options;
    const char* says;
  } cases[] = {
      {"no pixels", {nullptr, 64, 64, 64, 1}, {}, "no pixels"},
      {"five channels", {p, 12, 64, 64, 5}, {}, "channels"},
      {"no channels", {p, 64, 64, 64, 0}, {}, "channels"},
      {"negative threads", {p, 64, 64, 64, 1}, threads_below, "threads"},
      {"too many threads", {p, 64, 64, 64, 1}, threads_above, "threads"},
      {"tilts without tilt", {p, 64, 64, 64, 1}, tilt_unset, "tilt_left"},
      {"tilt not a number", {p, 64, 64, 64, 1}, tilt_nan, "tilts"},
      {"empty", {p, 0, 64, 64, 1}, {}, "empty"},
      {"negative height", {p, 64, -1, 64, 1}, {}, "empty"},
      {"too wide", {p, 12001, 1, 64, 1}, {}, "too large"},
      {"too tall", {p, 1, 12001, 64, 1}, {}, "too large"},
      {"short rows", {p, 64, 64, 63, 1}, {}, "stride"},
      {"short rgb rows", {p, 30, 10, 64, 3}, {}, "stride"},
      {"tilt", {p, 64, 64, 64, 1}, tilt, "tilts"},
      {"dpi", {p, 64, 64, 64, 1}, dpi, "dpi"},
      {"colour and bw", {p, 64, 64, 64, 1}, colour_bw, "colour does not go with bw: black and white has no colour"},
      {"colour, document and bw", {p, 64, 64, 64, 1}, colour_document_bw, "black and white has no colour"},
      {"crop", {p, 64, 64, 64, 1}, crop, "crop must be"},
  };
  Straightener s;
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    const StraightenResult r = s.straighten(c.view, c.options);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
    EXPECT_EQ(r.status, Status::bad_image) << c.name;
    EXPECT_NE(r.message.find(c.says), std::string::npos) << c.name << ": " << r.message;
    EXPECT_TRUE(r.pixels.empty()) << c.name;
  }
  // After every refusal the same object still straightens a page.
  const StraightenResult blank = s.straighten({p, 64, 64, 64, 1});
  EXPECT_TRUE(blank.ok()) << blank.message;
  EXPECT_EQ(blank.page.status, "no staves");
}

/// A stage that cannot go on (the largest tilts shear a page two rows high by
/// more than a pixel a row: the warp meets a cell it cannot cover) comes back
/// as a failed status with the warp's report, nothing printed; the same
/// object then straightens the next page.
TEST(LibraryRefusals, StageThatCannotGoOnIsAStatus) {
  std::vector<unsigned char> px(8 * 2, 255);
  for (int x = 0; x < 8; ++x) px[x] = 0;
  StraightenOptions sheared;
  sheared.tilt = true;
  sheared.tilt_left = sheared.tilt_right = 25;
  Straightener s;
  testing::internal::CaptureStderr();
  const StraightenResult r = s.straighten({px.data(), 8, 2, 8, 1}, sheared);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(r.status, Status::failed);
  EXPECT_FALSE(r.message.empty());
  EXPECT_NE(r.page.messages.find("NX is too small"), std::string::npos) << r.page.messages;
  EXPECT_EQ(r.page.status, "failed");
  EXPECT_TRUE(r.pixels.empty());
  const StraightenResult next = s.straighten({px.data(), 8, 2, 8, 1});
  EXPECT_TRUE(next.ok()) << next.message;
  EXPECT_EQ(next.width, 8);
}

/// The message of a page a stage cannot finish is the one the command line
/// prints for the same page (the tool's standard error is the oracle): the
/// whole report the stage ended with, carried by its end (several lines, so
/// not the last line printed), on one thread or several.
TEST(LibraryRefusals, StageEndMessageIsTheToolsText) {
  const auto dir = testtool::scratch("api_stage_end");
  testbmp::Rgb page;
  page.width = 8;
  page.height = 2;
  page.rgb.assign(8 * 2 * 3, 255);
  for (int i = 0; i < 8 * 3; ++i) page.rgb[i] = 0;
  const std::string in = (dir / "sheared.bmp").string();
  ASSERT_TRUE(testbmp::write_bmp_rgb(in, page));
  for (int threads : {1, 2}) {
    SCOPED_TRACE(threads);
    const testtool::Outcome tool = testtool::run_tool(
        {"--threads", std::to_string(threads), in, (dir / "out.bmp").string(), "25", "25"});
    EXPECT_EQ(tool.status, 1);
    StraightenOptions sheared;
    sheared.tilt = true;
    sheared.tilt_left = sheared.tilt_right = 25;
    sheared.threads = threads;
    const Held h = view_of(page);
    const StraightenResult r = Straightener().straighten(h.view, sheared);
    EXPECT_EQ(r.status, Status::failed);
    EXPECT_EQ(r.message.rfind("NX is too small: ", 0), 0u) << r.message;
    EXPECT_NE(r.message.find('\n'), std::string::npos) << r.message;
    EXPECT_NE(tool.err.find(r.message + "\n"), std::string::npos) << tool.err << "\n---\n" << r.message;
    // The report the caller gets holds the same text among the stages' messages.
    EXPECT_NE(r.page.messages.find(r.message), std::string::npos) << r.page.messages;
  }
}

/// Two threads sharing one Straightener take turns: each page comes back with
/// the bytes a Straightener of its own gives it, and its own messages.
TEST(LibraryThreads, OneStraightenerSharedByTwoThreads) {
  const Held a = view_of(generated(false, 3)), b = view_of(generated(true, 4));
  StraightenOptions o;
  o.threads = 2;
  const StraightenResult alone_a = Straightener().straighten(a.view, o);
  const StraightenResult alone_b = Straightener().straighten(b.view, o);
  ASSERT_TRUE(alone_a.ok() && alone_b.ok());
  ASSERT_NE(alone_a.pixels, alone_b.pixels);
  Straightener shared;
  std::vector<StraightenResult> got_a(3), got_b(3);
  std::thread other([&] {
    for (StraightenResult& r : got_b) shared.straighten(b.view, o, &r);
  });
  for (StraightenResult& r : got_a) shared.straighten(a.view, o, &r);
  other.join();
  for (int k = 0; k < 3; ++k) {
    EXPECT_TRUE(got_a[k].ok()) << got_a[k].message;
    EXPECT_TRUE(got_b[k].ok()) << got_b[k].message;
    EXPECT_TRUE(got_a[k].pixels == alone_a.pixels) << k;
    EXPECT_TRUE(got_b[k].pixels == alone_b.pixels) << k;
    EXPECT_EQ(got_a[k].page.messages, alone_a.page.messages);
    EXPECT_EQ(got_b[k].page.messages, alone_b.page.messages);
  }
}

}  // namespace
