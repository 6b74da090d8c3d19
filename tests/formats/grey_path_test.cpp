// A grey file is read as one byte a pixel; the same page stored in colour
// (three equal bytes) goes the colour way, which serves as the oracle: both
// must give the same page, for every grey value, with and without the
// reader's stretch and trim, and the tool the same output bytes. A run's
// buffers stay where they are once its first page has been read.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bmp/bmp.hpp"
#include "core/page.hpp"
#include "pipeline/convert.hpp"
#include "driver/single_mode.hpp"
#include "codec/page_source.hpp"
#include "make_files.hpp"
#include "pagegen/pagegen.hpp"
#include "staves/detection.hpp"
#include "tool_run.hpp"

using namespace stavefix;

namespace {

using GreyPath = testfiles::TempDir;

/// Every grey value from lo to 255 in turn, left to right and on into the
/// next row, so that each row of w >= 256 pixels holds all of them.
std::vector<unsigned char> every_value(int w, int h, int lo) {
  std::vector<unsigned char> g(static_cast<std::size_t>(w) * h);
  for (std::size_t i = 0; i < g.size(); ++i) g[i] = static_cast<unsigned char>(lo + i % (256 - lo));
  return g;
}

/// Writes grey (w x h) as a grey file and as a colour one of the format: PNG
/// and TIFF by libpng and libtiff, BMP by the tool's 8-bit and 24-bit writers.
void write_both(const std::string& format, const std::vector<unsigned char>& grey, int w, int h,
                const std::string& grey_file, const std::string& colour_file) {
  if (format == "png") {
    testfiles::PngLayout p;
    p.width = w;
    p.height = h;
    p.colour_type = 0;
    p.samples.assign(grey.begin(), grey.end());
    testfiles::write_png(grey_file, p);
    p.colour_type = 2;
    p.samples.clear();
    for (unsigned char v : grey) p.samples.insert(p.samples.end(), {v, v, v});
    testfiles::write_png(colour_file, p);
  } else if (format == "tif") {
    testfiles::TiffPage t;
    t.width = w;
    t.height = h;
    t.samples.assign(grey.begin(), grey.end());
    testfiles::write_tiff(grey_file, {t});
    t.samples_per_pixel = 3;
    t.samples.clear();
    for (unsigned char v : grey) t.samples.insert(t.samples.end(), {v, v, v});
    testfiles::write_tiff(colour_file, {t});
  } else {
    std::vector<unsigned char> bgr;
    for (unsigned char v : grey) bgr.insert(bgr.end(), {v, v, v});
    const PixelRows rows{bgr.data(), 3 * static_cast<std::ptrdiff_t>(w)};
    testing::internal::CaptureStderr();
    const int a = write_bmp_8bit(grey_file.c_str(), rows, w, h, 0);
    const int b = write_bmp(colour_file.c_str(), rows, w, h, 0);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(a, 0);
    ASSERT_EQ(b, 0);
  }
}

/// A page as the tool reads it: the buffer's channel count, the bright share,
/// the size after the trim, one byte a pixel (a colour pixel's three bytes
/// must agree) and the grey plane made of it.
struct Read {
  int channels = 0;
  int share = -1;
  int W = 0, H = 0;
  std::vector<unsigned char> bytes;
  std::vector<float> z;
};

Read read_as_tool(const std::string& file, int margin) {
  Read r;
  Page pg;
  pg.threads = 2;
  testing::internal::CaptureStderr();
  if (sniff_file(file.c_str()) == InFormat::bmp) {
    r.share = read_bmp(file.c_str(), pg, &r.W, &r.H, margin);
  } else {
    std::unique_ptr<PageSource> src = open_pages(file.c_str(), ReadOptions{});
    DecodedPage page;
    if (src && src->decode(0, &page) && size_pixels(pg, page.width, page.height, page.channels))
      r.share = load_decoded_page(page, pg.image.base, static_cast<std::size_t>(pg.image.stride), margin, &r.W,
                                  &r.H, pg.threads);
  }
  testing::internal::GetCapturedStderr();
  if (r.share < 0) return r;
  r.channels = pg.image.channels;
  for (int y = 0; y < r.H; ++y)
    for (int x = 0; x < r.W; ++x) {
      const unsigned char* p = pg.image[y] + r.channels * x;
      if (r.channels == 3 && (p[0] != p[1] || p[1] != p[2])) ADD_FAILURE() << "colour at " << x << "," << y;
      r.bytes.push_back(p[0]);
    }
  EXPECT_TRUE(size_planes(pg, r.W, r.H));
  image_to_grey(pg, pg.threads);
  for (int y = 0; y < r.H; ++y) r.z.insert(r.z.end(), pg.z[y], pg.z[y] + r.W);
  return r;
}

/// Pixel (x, y) of the fixture as the trim leaves it.
unsigned char fixture_at(const std::vector<unsigned char>& g, int w, int x, int y, int margin) {
  return g[static_cast<std::size_t>(y) * w + x + margin];
}

}  // namespace

TEST_F(GreyPath, GreyFileReadsAsItsColourCopyForEveryValue) {
  const int w = 269, h = 24;
  const struct {
    int lo;       // the fixture's darkest value: 0 leaves the page, a grey above black stretches it
    bool stretched;
  } tones[] = {{0, false}, {3, true}};
  for (const char* format : {"bmp", "png", "tif"})
    for (const auto& tone : tones)
      for (int margin : {0, 6}) {
        SCOPED_TRACE(std::string(format) + " from " + std::to_string(tone.lo) + ", margin " + std::to_string(margin));
        const std::vector<unsigned char> g = every_value(w, h, tone.lo);
        const std::string gf = path(std::string("grey.") + format), cf = path(std::string("colour.") + format);
        write_both(format, g, w, h, gf, cf);
        const Read grey = read_as_tool(gf, margin), colour = read_as_tool(cf, margin);
        ASSERT_GE(grey.share, 0);
        ASSERT_GE(colour.share, 0);
        EXPECT_EQ(grey.channels, 1);
        EXPECT_EQ(colour.channels, 3);
        EXPECT_EQ(grey.share, colour.share);
        ASSERT_EQ(grey.W, w - 2 * margin);
        ASSERT_EQ(colour.W, grey.W);
        ASSERT_EQ(colour.H, grey.H);
        EXPECT_EQ(grey.bytes, colour.bytes);
        ASSERT_EQ(grey.z.size(), colour.z.size());
        EXPECT_EQ(std::memcmp(grey.z.data(), colour.z.data(), grey.z.size() * sizeof(float)), 0);
        // The fixture takes the path it is meant to: left as it is, or stretched.
        bool changed = false;
        for (int y = 0; y < grey.H; ++y)
          for (int x = 0; x < grey.W; ++x)
            changed |= grey.bytes[static_cast<std::size_t>(y) * grey.W + x] != fixture_at(g, w, x, y, margin);
        EXPECT_EQ(changed, tone.stretched);
      }
}

TEST_F(GreyPath, ToolWritesTheSameBytesForAGreyFileAndItsColourCopy) {
  pagegen::PageParams p;
  p.width = 620;
  p.height = 876;
  p.staves = 4;
  p.spacing = 11.0;
  p.curl = 6;
  p.paper = 215;  // faint: the reader stretches it
  p.ink = 60;
  const pagegen::Page page = pagegen::make_page(p);
  std::filesystem::create_directories(dir_ / "grey");
  std::filesystem::create_directories(dir_ / "colour");
  const std::vector<std::vector<std::string>> options = {
      {}, {"--colour"}, {"--show", "show.png"}, {"--document", "--bw"}, {"--crop", "--upright"}};
  for (const char* format : {"bmp", "png", "tif"}) {
    const std::string name = std::string("in.") + format;
    write_both(format, page.grey, page.width, page.height, path("grey/" + name), path("colour/" + name));
    for (const auto& opt : options)
      for (const char* out : {"out.png", "out.tif", "out.bmp"}) {
        std::string said[2];
        std::vector<unsigned char> bytes[2], shown[2];
        for (int k = 0; k < 2; ++k) {
          const std::string sub = k == 0 ? "grey/" : "colour/";
          std::vector<std::string> args;
          for (const std::string& o : opt) args.push_back(o == "show.png" ? path(sub + o) : o);
          args.push_back(path(sub + name));
          args.push_back(path(sub + out));
          const testtool::Outcome o = testtool::run_tool(args);
          ASSERT_EQ(o.status, 0) << o.err;
          said[k] = o.err;
          for (std::size_t at; (at = said[k].find(sub)) != std::string::npos;) said[k].replace(at, sub.size(), "");
          // The BMP reader names the file's bit count, all else must agree.
          if (const std::size_t at = said[k].find(", 24 bit "); k == 1 && at != std::string::npos)
            said[k].replace(at, 9, ", 8 bit ");
          bytes[k] = testfiles::read_bytes(path(sub + out));
          if (opt.size() > 1 && opt[1] == "show.png") shown[k] = testfiles::read_bytes(path(sub + "show.png"));
        }
        SCOPED_TRACE(name + " to " + out + (opt.empty() ? "" : " with " + opt[0]));
        EXPECT_EQ(said[0], said[1]);
        EXPECT_TRUE(bytes[0] == bytes[1]);
        EXPECT_TRUE(shown[0] == shown[1]);
      }
  }
}

/// A run of three equal pages after a run of one such page: the pixel
/// buffer, the planes and the readers' buffers are where the first run left
/// them, so no page after the first allocated any of them anew.
TEST_F(GreyPath, ARunsBuffersStayPutAfterItsFirstPage) {
  const int w = 300, h = 200;
  std::vector<unsigned char> g = every_value(w, h, 0);
  for (const bool grey : {true, false}) {
    SCOPED_TRACE(grey ? "grey" : "colour");
    testfiles::TiffPage t;
    t.width = w;
    t.height = h;
    t.samples_per_pixel = grey ? 1 : 3;
    for (unsigned char v : g)
      for (int c = 0; c < t.samples_per_pixel; ++c) t.samples.push_back(grey ? v : static_cast<unsigned char>(v ^ (c * 40)));
    testfiles::write_tiff(path("one.tif"), {t});
    testfiles::write_tiff(path("three.tif"), {t, t, t});
    Page pg;
    pg.threads = 1;
    Detection det;
    RunSettings settings;
    settings.more_files = true;  // as in a series: the picture's memory is kept for the next file
    RunTally tally;
    testing::internal::CaptureStderr();
    run_single(pg, det, path("one.tif"), path("one_out.png"), settings, "", tally);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(pg.image.channels, grey ? 1 : 3);
    const ReadScratch& r = pg.codec.read;
    const auto seen = [&] {
      return std::vector<const void*>{pg.pixel_store.data(), pg.plane_store.data(), r.picture.data(),
                                      r.raster.data(), pg.out_store.data(), pg.codec.write.file.data()};
    };
    const std::vector<const void*> before = seen();
    const std::size_t picture = r.picture.capacity(), raster = r.raster.capacity();
    testing::internal::CaptureStderr();
    run_single(pg, det, path("three.tif"), path("three_out.png"), settings, "", tally);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(tally.written, 4);
    EXPECT_EQ(seen(), before);
    EXPECT_EQ(r.picture.capacity(), picture);
    EXPECT_EQ(r.raster.capacity(), raster);
  }
}
