// The driver end to end on small pages: exit statuses of both modes, the
// progress line, and what a series reads and writes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <string>
#include <vector>

#include "bmp/bmp.hpp"
#include "driver/run.hpp"
#include "tool_run.hpp"
#include "test_page.hpp"
#include "core/page.hpp"

using namespace stavefix;
namespace fs = std::filesystem;

namespace {

using testtool::Outcome;
using testtool::run_tool;

class RunTest : public testing::Test {
 protected:
  void SetUp() override {
    // Series names take their counter from the first digit of the whole path,
    // so the folder's name holds none.
    std::string tag = std::to_string(::getpid());
    for (char& c : tag) c = static_cast<char>('a' + (c - '0'));
    dir_ = fs::temp_directory_path() / ("stavefix_run_" + tag + "_" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A small blank page with one black dot (no staves): it passes through.
  std::string page(const std::string& name, int W = 40, int H = 30) {
    testpage::size(pg_, W, H);
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        unsigned char* p = pg_.image[y] + 3 * x;
        p[0] = p[1] = p[2] = (x == 5 && y == 7) ? 0 : 255;
      }
    std::string path = (dir_ / name).string();
    testing::internal::CaptureStderr();
    int r = write_bmp_8bit(path.c_str(), pg_.image, W, H, 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(r, 0);
    return path;
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
  Page pg_;  // pages are drawn and read back here
};

}  // namespace

TEST_F(RunTest, WrongArgumentCountPrintsUsageAndFails) {
  for (auto args : {std::vector<std::string>{}, {"a"}, {"a", "b", "c"}, {"a", "b", "c", "d", "e"}}) {
    Outcome o = run_tool(args);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "Usage : stavefix input output [tiltL tiltR]\n");
  }
}

TEST_F(RunTest, HelpPrintsUsageOnStandardOutput) {
  Outcome o = run_tool({"-h"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "Usage : stavefix input output [tiltL tiltR]\n");
  EXPECT_EQ(o.err, "");
  // --help starts with the same line and goes on with the whole story.
  o = run_tool({"--help"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out.rfind("Usage : stavefix input output [tiltL tiltR]\n", 0), 0u) << o.out;
  for (const char* part : {"--dpi N", "--show FILE.png", "--threads N", "--version", "Exit status: 0 done, 1",
                           "2 wrong command line", "out001.bmp", ".pdf", "score.pdf straight.pdf"})
    EXPECT_NE(o.out.find(part), std::string::npos) << part;
  EXPECT_EQ(o.err, "");
}

TEST_F(RunTest, SinglePageProgressLineAndOutput) {
  std::string in = page("in.bmp");
  std::string out = path("out.bmp");
  Outcome o = run_tool({in, out});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "Read: " + in + " ...  Image size (40 x 30), 8 bit detect 0 (0-40) Write: " + out +
                       " ... OK\n");
  // The page has no staves: it passes through unchanged.
  int W = 0, H = 0;
  testing::internal::CaptureStderr();
  ASSERT_GE(read_bmp(out.c_str(), pg_, &W, &H, 0), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(W, 40);
  EXPECT_EQ(H, 30);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) EXPECT_EQ(pg_.image[y][3 * x], (x == 5 && y == 7) ? 0 : 255);
}

TEST_F(RunTest, SingleModeFailuresExitOne) {
  Outcome o = run_tool({path("missing.bmp"), path("out.bmp")});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "Read: " + path("missing.bmp") + " ... Cannot open " + path("missing.bmp") + "\n");
  EXPECT_FALSE(fs::exists(path("out.bmp")));

  std::string in = page("in.bmp");
  o = run_tool({in, path("no/such/dir/out.bmp")});
  EXPECT_EQ(o.status, 1);
}

TEST_F(RunTest, SeriesRunsToTheFirstMissingFile) {
  page("scan01.bmp");
  page("scan02.bmp");
  page("scan03.bmp");
  page("scan05.bmp");  // after the gap: never read
  Outcome o = run_tool({path("scan01"), path("res")});
  EXPECT_EQ(o.status, 0);
  EXPECT_TRUE(fs::exists(path("res001.bmp")));
  EXPECT_TRUE(fs::exists(path("res002.bmp")));
  EXPECT_TRUE(fs::exists(path("res003.bmp")));
  EXPECT_FALSE(fs::exists(path("res004.bmp")));
  EXPECT_FALSE(fs::exists(path("res005.bmp")));
  EXPECT_NE(o.err.find("Read: " + path("scan04.bmp") + " ... Cannot open"), std::string::npos);
}

TEST_F(RunTest, SeriesStatusTellsWhatHappened) {
  // No page at all.
  EXPECT_EQ(run_tool({path("none1"), path("res")}).status, 1);

  // A file that exists but is no BMP no longer stops the series: it is
  // reported, nothing is written for it, the next number is read, and the
  // run fails.
  page("bad1.bmp");
  std::ofstream(path("bad2.bmp")) << "not a bitmap";
  page("bad3.bmp");
  Outcome o = run_tool({path("bad1"), path("res")});
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(fs::exists(path("res001.bmp")));
  EXPECT_FALSE(fs::exists(path("res002.bmp")));
  EXPECT_TRUE(fs::exists(path("res003.bmp")));
  EXPECT_NE(o.err.find("is not a BMP file"), std::string::npos);
  EXPECT_NE(o.err.find("Read: " + path("bad4.bmp") + " ... Cannot open"), std::string::npos);

  // A failed write does not stop the series, but the run fails.
  page("w1.bmp");
  page("w2.bmp");
  o = run_tool({path("w1"), path("nodir/res")});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("Read: " + path("w2.bmp")), std::string::npos);
  EXPECT_NE(o.err.find("Read: " + path("w3.bmp") + " ... Cannot open"), std::string::npos);
}

TEST_F(RunTest, BadSeriesNameExitsOne) {
  Outcome o = run_tool({path("scan.BMP"), path("out")});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "Someting Wrong ... \n");
  o = run_tool({"page00001", "out"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "Someting Wrong ... 00001\n");
}

TEST_F(RunTest, TiltsShearThePage) {
  // A vertical black bar at the left edge moves inward at the top with tiltL 10 %.
  const int W = 101, H = 60;
  testpage::size(pg_, W, H);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      unsigned char* p = pg_.image[y] + 3 * x;
      p[0] = p[1] = p[2] = (x < 3) ? 0 : 255;
    }
  std::string in = path("tilt.bmp");
  testing::internal::CaptureStderr();
  ASSERT_EQ(write_bmp_8bit(in.c_str(), pg_.image, W, H, 0), 0);
  testing::internal::GetCapturedStderr();
  Outcome o = run_tool({in, path("tilted.bmp"), "10", "0"});
  ASSERT_EQ(o.status, 0) << o.err;
  int w = 0, h = 0;
  testing::internal::CaptureStderr();
  ASSERT_GE(read_bmp(path("tilted.bmp").c_str(), pg_, &w, &h, 0), 0);
  testing::internal::GetCapturedStderr();
  // Top row: the bar starts 10 columns in; bottom row: it stays at the edge.
  EXPECT_EQ(pg_.image[0][3 * 2], 255);
  EXPECT_LT(pg_.image[0][3 * 11], 128);
  EXPECT_LT(pg_.image[H - 1][3 * 1], 128);
}

TEST_F(RunTest, TiltsWithoutANumberAreZero) {
  // A page whose output with no tilt is known: tilts that hold no number,
  // or that are not finite, leave it unchanged.
  std::string in = page("in.bmp");
  ASSERT_EQ(run_tool({in, path("plain.bmp")}).status, 0);
  std::ifstream a(path("plain.bmp"), std::ios::binary);
  const std::string plain((std::istreambuf_iterator<char>(a)), {});
  for (auto t : {std::pair<std::string, std::string>{"abc", ""}, {"nan", "inf"}, {"-inf", "0"}, {"0", "0"}}) {
    SCOPED_TRACE(t.first + " " + t.second);
    Outcome o = run_tool({in, path("t.bmp"), t.first, t.second});
    ASSERT_EQ(o.status, 0) << o.err;
    std::ifstream b(path("t.bmp"), std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(b)), {}), plain);
  }
}
