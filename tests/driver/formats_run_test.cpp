// Single-file mode with every format: pages in PNG, TIFF and PDF straightened
// into BMP, PNG, TIFF and PDF, one file or numbered files, the resolution
// carried along, nothing written when a page fails, and the --show picture.
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "decoded_pixel.hpp"
#include "bmp/bmp.hpp"
#include "core/page.hpp"
#include "pipeline/show.hpp"
#include "driver/single_mode.hpp"
#include "codec/page_source.hpp"
#include "codec/page_writer.hpp"
#include "pagegen/pagegen.hpp"
#include "show_picture.hpp"
#include "small_music.hpp"
#include "tool_run.hpp"

using namespace stavefix;
namespace fs = std::filesystem;
using testtool::Outcome;
using testtool::run_tool;

namespace {

class FormatsRun : public testing::Test {
 protected:
  void SetUp() override { dir_ = testtool::scratch("formats_run"); }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  // A blank page with one black dot at (5 + seed, 7): no staves, so the
  // tool passes it through unchanged.
  std::vector<unsigned char> blank(int W, int H, int seed) const {
    std::vector<unsigned char> g(static_cast<std::size_t>(W) * H, 255);
    g[7 * W + 5 + seed] = 0;
    return g;
  }
  // Writes pages through the library's writer of the name's format.
  void pages(const std::string& name, const std::vector<std::vector<unsigned char>>& grey, int W, int H, double dpi) {
    auto w = make_page_writer(output_format(name), path(name));
    for (const auto& g : grey) ASSERT_TRUE(w->add_page(GreyPage{g.data(), W, H, static_cast<std::size_t>(W), dpi}));
    ASSERT_TRUE(w->commit());
  }
  // Every page of a file, decoded.
  std::vector<DecodedPage> decode_all(const std::string& name) const {
    std::vector<DecodedPage> v;
    testing::internal::CaptureStderr();
    auto src = open_pages(path(name).c_str(), ReadOptions{});
    testing::internal::GetCapturedStderr();
    if (!src) return v;
    for (int k = 0; k < src->page_count(); ++k) {
      v.emplace_back();
      if (!src->decode(k, &v.back())) v.pop_back();
    }
    return v;
  }
  std::vector<std::string> files() const {
    std::vector<std::string> v;
    for (const auto& e : fs::directory_iterator(dir_)) v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
  }

  fs::path dir_;
};

}  // namespace

TEST_F(FormatsRun, PngToPngKeepsPixelsAndResolution) {
  pages("in.png", {blank(40, 30, 0)}, 40, 30, 150);
  Outcome o = run_tool({path("in.png"), path("out.png")});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "Read: " + path("in.png") + " ...  Image size (40 x 30), PNG detect 0 (0-40) (no stave found: page left as it is) Write: " +
                       path("out.png") + " ... OK\n");
  auto out = decode_all("out.png");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].dpi, 150.0);
  ASSERT_EQ(out[0].width, 40);
  ASSERT_EQ(out[0].height, 30);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) EXPECT_EQ(testfiles::bgr_at(out[0], x, y)[0], (x == 5 && y == 7) ? 0 : 255);
}

TEST_F(FormatsRun, SamePageThroughBmpAndPngGivesTheSamePage) {
  // A faint page (stretched on reading) that is too tall (trimmed).
  std::vector<unsigned char> g(30 * 60);
  for (int i = 0; i < 30 * 60; ++i) g[i] = static_cast<unsigned char>(90 + (i * 37) % 160);
  pages("in.bmp", {g}, 30, 60, 0);
  pages("in.png", {g}, 30, 60, 0);
  ASSERT_EQ(run_tool({path("in.bmp"), path("out.bmp")}).status, 0);
  ASSERT_EQ(run_tool({path("in.png"), path("out.png")}).status, 0);
  ASSERT_EQ(run_tool({path("in.png"), path("png_to.bmp")}).status, 0);
  // BMP output is read with the BMP reader into its buffer.
  Page pg;
  int W = 0, H = 0;
  testing::internal::CaptureStderr();
  ASSERT_GE(read_bmp(path("out.bmp").c_str(), pg, &W, &H, 0), 0);
  testing::internal::GetCapturedStderr();
  auto png = decode_all("out.png");
  ASSERT_EQ(png.size(), 1u);
  ASSERT_EQ(png[0].width, W);
  ASSERT_EQ(png[0].height, H);
  EXPECT_EQ(H, 60);  // tall, and kept whole
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) ASSERT_EQ(testfiles::bgr_at(png[0], x, y)[0], pg.image[y][pg.image.channels * x]) << x << "," << y;
  EXPECT_EQ(fs::file_size(path("png_to.bmp")), fs::file_size(path("out.bmp")));
}

TEST_F(FormatsRun, ManyPagesIntoOneFileOrNumberedFiles) {
  pages("book.tif", {blank(40, 30, 0), blank(40, 30, 1), blank(40, 30, 2)}, 40, 30, 200);
  Outcome o = run_tool({path("book.tif"), path("book.pdf")});
  EXPECT_EQ(o.status, 0) << o.err;
  auto pdf = decode_all("book.pdf");
  ASSERT_EQ(pdf.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(pdf[k].width, 40);
    EXPECT_EQ(pdf[k].height, 30);
    EXPECT_NEAR(pdf[k].dpi, 200, 0.01);
    EXPECT_LT(testfiles::bgr_at(pdf[k], 5 + k, 7)[0], 128) << "page " << k << " keeps its own dot";
  }
  o = run_tool({path("book.tif"), path("page.png")});
  EXPECT_EQ(o.status, 0) << o.err;
  for (const char* n : {"page001.png", "page002.png", "page003.png"}) {
    auto p = decode_all(n);
    ASSERT_EQ(p.size(), 1u) << n;
    EXPECT_EQ(p[0].dpi, 200.0);
  }
  EXPECT_FALSE(fs::exists(path("page.png")));
  o = run_tool({path("book.pdf"), path("again.tiff")});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(decode_all("again.tiff").size(), 3u);
  o = run_tool({path("book.pdf"), path("plain")});  // no known extension: BMP pages
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(files(), (std::vector<std::string>{"again.tiff", "book.pdf", "book.tif", "page001.png", "page002.png",
                                               "page003.png", "plain001.bmp", "plain002.bmp", "plain003.bmp"}));
}

// A page that fails does not cost the others (the run still fails): numbered
// outputs get no file for it, and a one-file output holds the pages that could
// be read, in their order.
TEST_F(FormatsRun, FailedPageCostsOnlyItself) {
  // Page 2 is wider than a page may be.
  std::vector<unsigned char> wide(static_cast<std::size_t>(LINEPIX + 1) * 2, 255);
  {
    auto w = make_page_writer(OutFormat::tiff, path("mixed.tif"));
    const auto g = blank(40, 30, 0);
    ASSERT_TRUE(w->add_page(GreyPage{g.data(), 40, 30, 40, 0}));
    ASSERT_TRUE(w->add_page(GreyPage{wide.data(), LINEPIX + 1, 2, static_cast<std::size_t>(LINEPIX + 1), 0}));
    ASSERT_TRUE(w->add_page(GreyPage{g.data(), 40, 30, 40, 0}));
    ASSERT_TRUE(w->commit());
  }
  Outcome o = run_tool({path("mixed.tif"), path("out.pdf")});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("above the limit of " + std::to_string(LINEPIX)), std::string::npos) << o.err;
  EXPECT_EQ(decode_all("out.pdf").size(), 2u);
  o = run_tool({path("mixed.tif"), path("out.png")});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(files(), (std::vector<std::string>{"mixed.tif", "out.pdf", "out001.png", "out003.png"}));
  // A damaged input: one status, no output.
  pages("cut.png", {blank(40, 30, 0)}, 40, 30, 0);
  fs::resize_file(path("cut.png"), 60);
  o = run_tool({path("cut.png"), path("out.png")});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("Cannot read PNG file"), std::string::npos) << o.err;
  EXPECT_FALSE(fs::exists(path("out.png")));
}

TEST_F(FormatsRun, PdfRenderedAtTheChosenResolution) {
  pages("in.pdf", {blank(40, 30, 0)}, 40, 30, 100);
  Outcome o = run_tool({"--dpi", "50", path("in.pdf"), path("out.png")});
  EXPECT_EQ(o.status, 0) << o.err;
  auto p = decode_all("out.png");
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].width, 20);
  EXPECT_EQ(p[0].height, 15);
  EXPECT_EQ(p[0].dpi, 50.0);
}

TEST(PageNames, NumberedLikeTheSeries) {
  EXPECT_EQ(page_output_name("out.png", 1, 3), "out001.png");
  EXPECT_EQ(page_output_name("dir/Out.PNG", 12, 40), "dir/Out012.PNG");
  EXPECT_EQ(page_output_name("out.bmp", 3, 3), "out003.bmp");
  EXPECT_EQ(page_output_name("out", 3, 3), "out003.bmp");
  // Enough digits for the page count, so that the names sort.
  EXPECT_EQ(page_output_name("out.png", 7, 1200), "out0007.png");
}

TEST_F(FormatsRun, ShowDrawsEveryStaveOnThePageAsRead) {
  const pagegen::PageParams p = testtool::small_music();
  const pagegen::Page pg = pagegen::make_page(p);
  pages("music.png", {pg.grey}, p.width, p.height, 0);
  Outcome o = run_tool({"--show", path("staves.png"), path("music.png"), path("out.png")});
  ASSERT_EQ(o.status, 0) << o.err;
  auto shown = decode_all("staves.png");
  ASSERT_EQ(shown.size(), 1u);
  const DecodedPage& pic = shown[0];
  ASSERT_EQ(pic.width, p.width);
  const int top = pic.height - p.height;  // the caption band
  ASSERT_GT(top, 0);
  // Every stave's true centre has a red pixel within two rows and each of
  // its four outer lines a green one within a row of its true row, at
  // columns well inside its extent; and red appears nowhere else above it.
  int found = 0, checked = 0, lines_found = 0, lines_checked = 0;
  for (const auto& st : pg.staves)
    for (int x = st.x_left + 20; x <= st.x_right - 20; x += 25) {
      const int measured_centre = top + static_cast<int>(std::lround(st.centre[x]));
      bool hit = false;
      for (int y = measured_centre - 2; y <= measured_centre + 2; ++y) hit = hit || showpic::is(pic, x, y, show_centre);
      found += hit;
      ++checked;
      for (int k : {0, 1, 3, 4}) {
        const int yl = top + static_cast<int>(std::lround(st.lines[k] + pagegen::bend_dy(p, x, st.lines[k])));
        lines_found += showpic::count(pic, x, yl - 1, x + 1, yl + 2, show_line) > 0;
        ++lines_checked;
      }
    }
  EXPECT_GT(checked, 50);
  EXPECT_EQ(found, checked);
  EXPECT_EQ(lines_found, lines_checked);
  EXPECT_EQ(showpic::count(pic, 0, top, p.width, top + static_cast<int>(pg.staves.front().lines[0]) - 10, show_centre), 0)
      << "red above the first stave";
  // Stave i's number reads i + 1 left of its left end, within its height.
  const int scale = show_band_height(p.width) / 22;
  for (std::size_t i = 0; i < pg.staves.size(); ++i) {
    const auto& st = pg.staves[i];
    const int measured_centre = top + static_cast<int>(std::lround(st.centre[st.x_left]));
    const int reach = static_cast<int>(2 * p.spacing);
    EXPECT_EQ(showpic::read_text(pic, 0, measured_centre - reach, st.x_left, measured_centre + reach, scale, show_number, "0123456789"),
              std::to_string(i + 1));
  }
  // The band reads the detector's own line and holds nothing else.
  const std::size_t at = o.err.find("detect ");
  ASSERT_NE(at, std::string::npos) << o.err;
  const std::string line = o.err.substr(at, o.err.find(')', at) + 1 - at);
  EXPECT_EQ(showpic::read_text(pic, 0, 0, p.width, top, 2 * scale, show_caption, "0123456789detc()- "), line);
  EXPECT_EQ(showpic::count(pic, 0, 0, p.width, top, show_caption) + showpic::count(pic, 0, 0, p.width, top, show_paper),
            p.width * top);
}

// Both engraved pages: every stave of the truth has the centre and the two
// outer lines marked at its middle column and a number, and nothing is
// numbered beyond the last stave.
TEST_F(FormatsRun, ShowMarksEveryStaveOfTheEngravedPages) {
  for (const char* name : {"engraved-piano-150dpi", "engraved-song-150dpi"}) {
    const std::string base = std::string(TEST_PAGES) + "/" + name;
    pagegen::Page truth;
    ASSERT_TRUE(pagegen::load_truth(base + ".json", truth)) << name;
    Outcome o = run_tool({"--show", path("staves.png"), base + ".bmp", path("out.bmp")});
    ASSERT_EQ(o.status, 0) << name << o.err;
    auto shown = decode_all("staves.png");
    ASSERT_EQ(shown.size(), 1u) << name;
    const DecodedPage& pic = shown[0];
    const int top = pic.height - truth.height;
    const int scale = show_band_height(truth.width) / 22;
    const int n = static_cast<int>(truth.staves.size());
    for (int i = 0; i < n; ++i) {
      const auto& st = truth.staves[i];
      const int x = truth.width / 2;
      EXPECT_GT(showpic::count(pic, x, top + static_cast<int>(st.centre[x]) - 2, x + 1,
                               top + static_cast<int>(st.centre[x]) + 3, show_centre), 0) << name << " stave " << i + 1;
      for (int k : {0, 4}) {
        const int yl = top + static_cast<int>(std::lround(st.lines[k]));
        EXPECT_GT(showpic::count(pic, x, yl - 1, x + 1, yl + 2, show_line), 0) << name << " stave " << i + 1 << " line " << k;
      }
      const int measured_centre = top + static_cast<int>(std::lround(st.centre[st.x_left]));
      const int reach = static_cast<int>(2 * st.spacing);
      EXPECT_EQ(showpic::read_text(pic, 0, measured_centre - reach, st.x_left, measured_centre + reach, scale, show_number, "0123456789"),
                std::to_string(i + 1)) << name;
    }
    const int below = top + static_cast<int>(truth.staves.back().lines[4]) + 10;
    EXPECT_EQ(showpic::count(pic, 0, below, pic.width, pic.height, show_number), 0) << name;
  }
}

// A stage that cannot go on (here the largest tilts shear a page two rows
// high by more than a pixel a row) ends only its page.
// A one-file output keeps that page as it was read, so the pages keep their
// numbers; numbered outputs get no file for it. The run fails either way.
TEST_F(FormatsRun, PageWhoseStageFailsIsKeptAsReadInOneFile) {
  // White with one black line: nothing for the reader to stretch or trim.
  std::vector<unsigned char> g(8 * 2, 255);
  for (int x = 0; x < 8; ++x) g[x] = 0;
  pages("two.tif", {g, g}, 8, 2, 0);
  Outcome o = run_tool({path("two.tif"), path("out.tif"), "25", "25"});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("NX is too small"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("page 2 kept as read"), std::string::npos) << o.err;
  const auto out = decode_all("out.tif");
  ASSERT_EQ(out.size(), 2u);
  const DecodedPage& kept = out[1];
  ASSERT_EQ(kept.width, 8);
  ASSERT_EQ(kept.height, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(testfiles::bgr_at(kept, x, y)[0], g[y * 8 + x]) << x << "," << y;
  o = run_tool({path("two.tif"), path("out.png"), "25", "25"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(files(), (std::vector<std::string>{"out.tif", "two.tif"}));
}

// A many-page file cut short: the pages found are straightened and written,
// the loss is reported, and the run fails.
TEST_F(FormatsRun, FileThatLostPagesFailsTheRun) {
  pages("three.tif", {blank(40, 30, 0), blank(40, 30, 1), blank(40, 30, 2)}, 40, 30, 0);
  const auto size = fs::file_size(path("three.tif"));
  fs::resize_file(path("three.tif"), size * 99 / 100);
  Outcome o = run_tool({path("three.tif"), path("out.tif")});
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_NE(o.err.find("damaged"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("), 1 file with pages lost\n"), std::string::npos) << o.err;
  const auto out = decode_all("out.tif");
  EXPECT_GE(out.size(), 1u);
  EXPECT_LT(out.size(), 3u);
}

TEST_F(FormatsRun, BilevelScanComesOutBilevel) {
  // The music page in black and white, stored one bit a pixel (G4 TIFF,
  // CCITT PDF, 1-bit PNG): straightened without options it comes back one
  // bit a pixel, and not much larger; the same page in 8-bit grey stays grey.
  const pagegen::PageParams p = testtool::small_music();
  const pagegen::Page pg = pagegen::make_page(p);
  std::vector<unsigned char> bw(pg.grey.size());
  for (std::size_t i = 0; i < bw.size(); ++i) bw[i] = pg.grey[i] < 128 ? 0 : 255;
  for (const char* ext : {".tif", ".pdf", ".png"}) {
    const std::string in = std::string("in") + ext, out = std::string("out") + ext;
    auto w = make_page_writer(output_format(in), path(in));
    GreyPage page{bw.data(), p.width, p.height, static_cast<std::size_t>(p.width), 300};
    page.bilevel = true;
    ASSERT_TRUE(w->add_page(page));
    ASSERT_TRUE(w->commit());
    ASSERT_TRUE(decode_all(in).at(0).one_bit) << in;
    Outcome o = run_tool({path(in), path(out)});
    ASSERT_EQ(o.status, 0) << o.err;
    const auto back = decode_all(out);
    ASSERT_EQ(back.size(), 1u) << out;
    EXPECT_TRUE(back[0].one_bit) << out;
    EXPECT_EQ(back[0].dpi, 300.0) << out;
    EXPECT_LE(fs::file_size(path(out)), 1.3 * fs::file_size(path(in))) << out;
  }
  pages("grey.png", {pg.grey}, p.width, p.height, 300);
  Outcome o = run_tool({path("grey.png"), path("grey_out.pdf")});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_FALSE(decode_all("grey_out.pdf").at(0).one_bit);
}

TEST_F(FormatsRun, DpiOverridesADefaultResolution) {
  // A photo that records 72 dpi (a camera's default) takes --dpi's 300 and
  // says so; one that records 150 keeps it; without --dpi 72 stays.
  struct Case {
    double recorded;
    std::vector<std::string> options;
    double want;
  };
  const Case cases[] = {{72, {"--dpi", "300"}, 300}, {150, {"--dpi", "300"}, 150}, {72, {}, 72}};
  for (const Case& c : cases) {
    pages("in.jpg", {blank(60, 40, 0)}, 60, 40, c.recorded);
    std::vector<std::string> args = c.options;
    args.push_back(path("in.jpg"));
    args.push_back(path("out.pdf"));
    Outcome o = run_tool(args);
    ASSERT_EQ(o.status, 0) << o.err;
    const auto back = decode_all("out.pdf");
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].dpi, c.want) << c.recorded;
    EXPECT_EQ(o.err.find("(72 dpi recorded, 300 taken)") != std::string::npos, c.want != c.recorded) << o.err;
  }
}

TEST_F(FormatsRun, CroppedPagesKeepTheirPaper) {
  // Two music pages cut to their music (--crop music) into one PDF: each
  // PDF page keeps the input's paper size, its picture (smaller, cut) drawn
  // where it was cut from; the same pages into PNG are the cut pictures.
  const pagegen::PageParams p = testtool::small_music();
  pagegen::PageParams q = p;
  q.staves = 2;
  q.seed = 7;
  const pagegen::Page a = pagegen::make_page(p), b = pagegen::make_page(q);
  pages("in.tif", {a.grey, b.grey}, p.width, p.height, 150);
  Outcome o = run_tool({"--crop", "music", path("in.tif"), path("out.pdf")});
  ASSERT_EQ(o.status, 0) << o.err;
  QPDF pdf;
  pdf.processFile(path("out.pdf").c_str());
  auto all = QPDFPageDocumentHelper(pdf).getAllPages();
  ASSERT_EQ(all.size(), 2u);
  for (auto page : all) {
    const auto box = page.getMediaBox().getArrayAsRectangle();
    EXPECT_NEAR(box.urx - box.llx, p.width * 72.0 / 150, 1e-3);
    EXPECT_NEAR(box.ury - box.lly, p.height * 72.0 / 150, 1e-3);
    auto images = page.getImages();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_LT(images.begin()->second.getDict().getKey("/Height").getIntValue(), p.height);
  }
  // The first page's picture is the cut picture, as the same run writes it
  // into PNG, drawn at the place it was cut from: its drawing's offset is
  // where the music box starts, and the rest of the paper is left white.
  Outcome png = run_tool({"--crop", "music", path("in.tif"), path("cut.png")});
  ASSERT_EQ(png.status, 0) << png.err;
  const auto cut = decode_all("cut001.png");
  ASSERT_EQ(cut.size(), 1u);
  QPDFObjectHandle image = all[0].getImages().begin()->second;
  ASSERT_EQ(image.getDict().getKey("/Width").getIntValue(), cut[0].width);
  ASSERT_EQ(image.getDict().getKey("/Height").getIntValue(), cut[0].height);
  const auto grey = image.getStreamData(qpdf_dl_generalized);
  ASSERT_EQ(grey->getSize(), static_cast<std::size_t>(cut[0].width) * cut[0].height);
  for (int y = 0; y < cut[0].height; ++y)
    for (int x = 0; x < cut[0].width; ++x)
      ASSERT_EQ(grey->getBuffer()[y * cut[0].width + x], testfiles::bgr_at(cut[0], x, y)[0]) << x << "," << y;
  auto content = all[0].getObjectHandle().getKey("/Contents").getStreamData(qpdf_dl_generalized);
  double w = 0, h = 0, left = 0, low = 0;
  ASSERT_EQ(std::sscanf(reinterpret_cast<const char*>(content->getBuffer()), "q %lf 0 0 %lf %lf %lf cm", &w, &h,
                        &left, &low),
            4);
  EXPECT_NEAR(w, cut[0].width * 72.0 / 150, 1e-3);
  EXPECT_NEAR(h, cut[0].height * 72.0 / 150, 1e-3);
  // Where it is drawn is where it was cut: the straightened page, uncut
  // (the same run without --crop), holds the cut picture there.
  const double x0 = left * 150 / 72, y0 = p.height - (low + h) * 150 / 72;
  EXPECT_GT(x0 + y0, 0.0) << "the cut starts inside the page";
  Outcome full = run_tool({path("in.tif"), path("full.tif")});
  ASSERT_EQ(full.status, 0) << full.err;
  const auto whole = decode_all("full.tif");
  ASSERT_EQ(whole.size(), 2u);
  const int X = static_cast<int>(std::lround(x0)), Y = static_cast<int>(std::lround(y0));
  ASSERT_LE(X + cut[0].width, whole[0].width);
  ASSERT_LE(Y + cut[0].height, whole[0].height);
  for (int y = 0; y < cut[0].height; ++y)
    for (int x = 0; x < cut[0].width; ++x)
      ASSERT_EQ(testfiles::bgr_at(whole[0], X + x, Y + y)[0], testfiles::bgr_at(cut[0], x, y)[0]) << x << "," << y;
}
