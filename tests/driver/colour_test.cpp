// --colour: a colour page keeps its colours, moved by the field its grey page
// is straightened with. Oracle: the warp is linear, so the mean of the three
// straightened channels is the straightened grey page, within rounding, in
// every output format.
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cmath>
#include <fstream>
#include <iterator>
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

/// A file's bytes.
std::string bytes_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Pixels of a strong red (red above green and blue by more than 60).
long red_pixels(const stavefix::DecodedPage& page) {
  long n = 0;
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x) {
      const auto p = testfiles::bgr_at(page, x, y);
      n += p[2] > p[1] + 60 && p[2] > p[0] + 60;
    }
  return n;
}

/// A PDF's first page: its paper size, and its picture's size and drawing.
struct PdfPage {
  double width = 0, height = 0;
  long image_width = 0, image_height = 0;
  std::string content;
};

PdfPage pdf_page(const fs::path& p) {
  QPDF pdf;
  pdf.processFile(p.string().c_str());
  auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
  PdfPage r;
  if (pages.empty()) return r;
  const auto box = pages[0].getMediaBox().getArrayAsRectangle();
  r.width = box.urx - box.llx;
  r.height = box.ury - box.lly;
  auto images = pages[0].getImages();
  if (images.size() == 1) {
    r.image_width = images.begin()->second.getDict().getKey("/Width").getIntValue();
    r.image_height = images.begin()->second.getDict().getKey("/Height").getIntValue();
  }
  auto content = pages[0].getObjectHandle().getKey("/Contents").getStreamData(qpdf_dl_generalized);
  r.content.assign(reinterpret_cast<const char*>(content->getBuffer()), content->getSize());
  return r;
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

// --colour with the document options: a photo of a page on a table in a warm
// light, uneven, with a slash of red ink through a stave. The colour page
// takes the grey run's page exactly: its channels average to the grey
// page's bytes (within rounding), paper the grey run made white is white,
// the cut and the PDF paper are the grey run's; the red ink stays red; and
// the bytes are the same on one thread and two.
TEST(Colour, WithTheDocumentOptionsTakesTheGreyPage) {
  const fs::path dir = testtool::scratch("colour_document");
  stavefix::pagegen::PageParams params = testtool::small_music();
  params.light = 170;
  params.paper = 200;
  params.noise = 4.0;
  params.margin_top = 50;
  params.margin_right = 45;
  params.margin_bottom = 55;
  const auto page = stavefix::pagegen::make_page(params);
  stavefix::pagegen::Ink ink;
  ink.cast[0] = 0.8;  // a warm lamp: less blue, some less green
  ink.cast[1] = 0.93;
  ink.stave = 1;
  const std::vector<std::uint8_t> bgr = stavefix::pagegen::colour_picture(page, ink);
  const int W = page.width, H = page.height;
  const fs::path in = dir / "in.png";
  ASSERT_TRUE(stavefix::write_png_bgr(in.string(), bgr.data(), 3 * static_cast<std::size_t>(W), W, H, 150));
  const long red_in = red_pixels(decode(in));
  ASSERT_GT(red_in, 200);
  const struct {
    const char* name;
    std::vector<std::string> options;
    bool clean;  // paper the grey run made white must be white
    bool cut;    // the grey run cuts the page
  } cases[] = {
      {"clean", {"--clean"}, true, false},
      {"crop", {"--crop"}, false, true},
      {"crop music", {"--crop", "music"}, false, true},
      {"document", {"--document"}, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto args = [&](std::vector<std::string> front, const fs::path& out) {
      front.insert(front.end(), c.options.begin(), c.options.end());
      front.push_back(in.string());
      front.push_back(out.string());
      return front;
    };
    testtool::Outcome run = run_tool(args({}, dir / "grey.png"));
    ASSERT_EQ(run.status, 0) << run.err;
    run = run_tool(args({"--colour", "--threads", "1"}, dir / "one.png"));
    ASSERT_EQ(run.status, 0) << run.err;
    run = run_tool(args({"--colour", "--threads", "2"}, dir / "two.png"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(bytes_of(dir / "one.png"), bytes_of(dir / "two.png"));
    const stavefix::DecodedPage grey = decode(dir / "grey.png");
    const stavefix::DecodedPage colour = decode(dir / "one.png");
    ASSERT_EQ(colour.channels, 3);
    ASSERT_EQ(colour.width, grey.width);
    ASSERT_EQ(colour.height, grey.height);
    if (c.cut) {
      EXPECT_LT(static_cast<long>(grey.width) * grey.height, static_cast<long>(W) * H);
    }
    double worst = 0;
    long white = 0, not_white = 0;
    for (int y = 0; y < grey.height; ++y)
      for (int x = 0; x < grey.width; ++x) {
        const auto p = testfiles::bgr_at(colour, x, y);
        const int g = testfiles::bgr_at(grey, x, y)[0];
        worst = std::max(worst, std::fabs((p[0] + p[1] + p[2]) / 3.0 - g));
        if (c.clean && g == 255) {
          ++white;
          not_white += p[0] != 255 || p[1] != 255 || p[2] != 255;
        }
      }
    EXPECT_LE(worst, 0.5);
    if (c.clean) {
      EXPECT_GT(white, static_cast<long>(grey.width) * grey.height / 2);
      EXPECT_EQ(not_white, 0);
    }
    // The stroke keeps its hue (the cleaner scales its colour as it lifts its grey).
    EXPECT_GT(red_pixels(colour), red_in / 2);
    // Into one PDF: the grey run's paper, picture size and placement.
    run = run_tool(args({}, dir / "grey.pdf"));
    ASSERT_EQ(run.status, 0) << run.err;
    run = run_tool(args({"--colour"}, dir / "colour.pdf"));
    ASSERT_EQ(run.status, 0) << run.err;
    const PdfPage a = pdf_page(dir / "grey.pdf"), b = pdf_page(dir / "colour.pdf");
    EXPECT_NEAR(b.width, W * 72.0 / 150, 1e-3);
    EXPECT_NEAR(b.height, H * 72.0 / 150, 1e-3);
    EXPECT_EQ(b.width, a.width);
    EXPECT_EQ(b.height, a.height);
    EXPECT_EQ(b.image_width, grey.width);
    EXPECT_EQ(b.image_height, grey.height);
    EXPECT_EQ(b.content, a.content);
  }
  fs::remove_all(dir);
}

// Black and white has no colour: --colour with --bw (or --document --bw) is
// refused before any page is read, with the reason.
TEST(Colour, NotWithBlackAndWhite) {
  const fs::path dir = testtool::scratch("colour_bw");
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--colour", "--bw"}, std::vector<std::string>{"--document", "--bw", "--colour"}}) {
    std::vector<std::string> args = options;
    args.push_back((dir / "missing.png").string());
    args.push_back((dir / "out.png").string());
    const testtool::Outcome run = run_tool(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--colour does not go with --bw: black and white has no colour"), std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(dir / "out.png"));
  }
  fs::remove_all(dir);
}
