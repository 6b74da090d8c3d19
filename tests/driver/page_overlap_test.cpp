// Many pages with more than one thread: a page is decoded while the one
// before it is straightened and written while the one after it is. The
// outputs and the messages must be those of the plain loop (--threads 1),
// and every page the same as when it is run alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/page.hpp"
#include "codec/page_source.hpp"
#include "codec/page_writer.hpp"
#include "pagegen/pagegen.hpp"
#include "small_music.hpp"
#include "tool_run.hpp"

using namespace stavefix;
namespace fs = std::filesystem;
using testtool::Outcome;
using testtool::run_tool;

namespace {

struct Grey {
  std::vector<unsigned char> pixels;
  int width = 0;
  int height = 0;
};

std::string bytes_of(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

class PageOverlap : public testing::Test {
 protected:
  void SetUp() override { dir_ = testtool::scratch("page_overlap"); }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  // Five bent pages of music, each bent its own way.
  static std::vector<Grey> music() {
    std::vector<Grey> v;
    for (int k = 0; k < 5; ++k) {
      pagegen::PageParams p = testtool::small_music();
      p.curl = 3 + 2 * k;
      p.seed = static_cast<std::uint32_t>(11 + k);
      const pagegen::Page page = pagegen::make_page(p);
      v.push_back({page.grey, p.width, p.height});
    }
    return v;
  }
  void write(const std::string& name, const std::vector<Grey>& pages) const {
    auto w = make_page_writer(output_format(name), path(name));
    for (const Grey& g : pages)
      ASSERT_TRUE(w->add_page(GreyPage{g.pixels.data(), g.width, g.height,
                                       static_cast<std::size_t>(g.width), 150}));
    ASSERT_TRUE(w->commit());
  }
  std::vector<DecodedPage> decode_all(const std::string& name) const {
    std::vector<DecodedPage> v;
    testing::internal::CaptureStderr();
    auto src = open_pages(path(name).c_str(), ReadOptions{});
    if (src)
      for (int k = 0; k < src->page_count(); ++k) {
        v.emplace_back();
        if (!src->decode(k, &v.back())) v.pop_back();
      }
    testing::internal::GetCapturedStderr();
    return v;
  }
  // The files a run wrote (out.tif, or out1.png, out2.png, ...), moved into
  // the folder `into` and read back, in name order.
  std::vector<std::string> take_outputs(const std::string& stem, const std::string& into) const {
    fs::create_directories(dir_ / into);
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.is_regular_file() && e.path().filename().string().rfind(stem, 0) == 0) found.push_back(e.path());
    std::sort(found.begin(), found.end());
    std::vector<std::string> v;
    for (const fs::path& p : found) {
      v.push_back(p.filename().string() + ":" + bytes_of(p));
      fs::rename(p, dir_ / into / p.filename());
    }
    return v;
  }

  fs::path dir_;
};

struct OverlapCase {
  const char* input;   // "in.tif" or "in.pdf"
  const char* output;  // one file, or numbered PNG files
};

}  // namespace

// Same bytes and the same messages, in the same order, on one thread and on
// two; and each page as it comes out when it is run alone.
TEST_F(PageOverlap, ManyPagesGiveTheBytesOfOnePageAtATime) {
  const std::vector<Grey> pages = music();
  const OverlapCase cases[] = {
      {"in.tif", "out.tif"}, {"in.tif", "out.pdf"}, {"in.tif", "out.png"},
      {"in.pdf", "out.tif"}, {"in.pdf", "out.pdf"}, {"in.pdf", "out.png"},
  };
  for (const OverlapCase& c : cases) {
    SCOPED_TRACE(std::string(c.input) + " to " + c.output);
    write(c.input, pages);
    const std::string ext = fs::path(c.output).extension().string();
    const Outcome one = run_tool({"--threads", "1", path(c.input), path(c.output)});
    ASSERT_EQ(one.status, 0) << one.err;
    const std::vector<std::string> seq = take_outputs("out", "seq");
    const Outcome two = run_tool({"--threads", "2", path(c.input), path(c.output)});
    EXPECT_EQ(two.status, 0) << two.err;
    EXPECT_EQ(two.err, one.err);
    const std::vector<std::string> par = take_outputs("out", "par");
    ASSERT_EQ(par.size(), ext == ".png" ? 5u : 1u);
    EXPECT_TRUE(par == seq) << "the outputs differ";
    // Each page alone, from a one-page file of the input's format.
    const std::string in_ext = fs::path(c.input).extension().string();
    const std::vector<DecodedPage> many =
        ext == ".png" ? std::vector<DecodedPage>{} : decode_all("par/" + std::string(c.output));
    if (ext != ".png") {
      ASSERT_EQ(many.size(), 5u);
    }
    for (int k = 0; k < 5; ++k) {
      const std::string alone_in = "alone" + std::to_string(k + 1) + in_ext;
      write(alone_in, {pages[k]});
      std::string alone_out = "single";
      alone_out.append(std::to_string(k + 1)).append(ext);
      const Outcome o = run_tool({"--threads", "2", path(alone_in), path(alone_out)});
      ASSERT_EQ(o.status, 0) << o.err;
      if (ext == ".png") {
        std::string numbered = "par/out00";
        numbered.append(std::to_string(k + 1)).append(".png");
        EXPECT_EQ(bytes_of(path(numbered)), bytes_of(path(alone_out))) << "page " << k + 1;
      } else {
        const std::vector<DecodedPage> alone = decode_all(alone_out);
        ASSERT_EQ(alone.size(), 1u);
        EXPECT_EQ(many[k].width, alone[0].width);
        EXPECT_EQ(many[k].height, alone[0].height);
        EXPECT_TRUE(many[k].bgr == alone[0].bgr) << "page " << k + 1;
      }
    }
    fs::remove_all(dir_ / "seq");
    fs::remove_all(dir_ / "par");
  }
}

// A page that cannot be read (too wide) and one whose stage cannot go on (a
// page two rows high sheared by the largest tilts) in the middle of a run:
// the outputs and messages are the plain loop's, and the pages around them
// are those of a run of each page alone.
TEST_F(PageOverlap, FailedPagesInTheMiddleKeepTheOthersBytes) {
  std::vector<Grey> pages = music();
  pages[1] = Grey{std::vector<unsigned char>(static_cast<std::size_t>(LINEPIX + 1) * 2, 255), LINEPIX + 1, 2};
  Grey tiny{std::vector<unsigned char>(16, 255), 8, 2};
  std::fill_n(tiny.pixels.begin(), 8, 0);
  pages[3] = tiny;
  write("in.tif", pages);
  for (const char* output : {"out.tif", "out.pdf", "out.png"}) {
    SCOPED_TRACE(output);
    const Outcome one = run_tool({"--threads", "1", path("in.tif"), path(output), "25", "25"});
    EXPECT_EQ(one.status, 1);
    const bool one_file = std::string(output) != "out.png";
    EXPECT_EQ(one.err.find("page 4 kept as read") != std::string::npos, one_file) << one.err;
    const std::vector<std::string> seq = take_outputs("out", "seq");
    const Outcome two = run_tool({"--threads", "2", path("in.tif"), path(output), "25", "25"});
    EXPECT_EQ(two.status, 1);
    EXPECT_EQ(two.err, one.err);
    const std::vector<std::string> par = take_outputs("out", "par");
    EXPECT_TRUE(par == seq) << "the outputs differ";
    if (!one_file) {
      // Pages 1, 3 and 5 each as when run alone; none for pages 2 and 4.
      ASSERT_EQ(par.size(), 3u);
      for (int k : {0, 2, 4}) {
        std::string alone_in = "alone";
        alone_in.append(std::to_string(k + 1)).append(".tif");
        write(alone_in, {pages[k]});
        const std::string alone_out = "single.png";
        ASSERT_EQ(run_tool({path(alone_in), path(alone_out), "25", "25"}).status, 0);
        std::string numbered = "par/out00";
        numbered.append(std::to_string(k + 1)).append(".png");
        EXPECT_EQ(bytes_of(path(numbered)), bytes_of(path(alone_out))) << "page " << k + 1;
      }
    } else {
      // Page 2 left out, page 4 kept as read: four pages.
      EXPECT_EQ(decode_all("par/" + std::string(output)).size(), 4u);
    }
    fs::remove_all(dir_ / "seq");
    fs::remove_all(dir_ / "par");
  }
}
