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
    const std::string n = std::to_string(args.size());
    EXPECT_EQ(o.err, n + (args.size() == 1 ? " argument" : " arguments") +
                         " given: input and output are needed, then tiltL tiltR if wanted\n"
                         "Usage : stavefix [options] input output [tiltL tiltR]\n"
                   "        stavefix [options] -o OUTDIR|FILE.pdf|FILE.tif INPUT...\n");
  }
}

TEST_F(RunTest, HelpPrintsUsageOnStandardOutput) {
  Outcome o = run_tool({"-h"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "Usage : stavefix [options] input output [tiltL tiltR]\n"
                   "        stavefix [options] -o OUTDIR|FILE.pdf|FILE.tif INPUT...\n");
  EXPECT_EQ(o.err, "");
  // --help starts with the same line and goes on with the whole story.
  o = run_tool({"--help"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out.rfind("Usage : stavefix [options] input output [tiltL tiltR]\n"
                   "        stavefix [options] -o OUTDIR|FILE.pdf|FILE.tif INPUT...\n", 0), 0u) << o.out;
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
  EXPECT_EQ(o.err, "Read: " + in + " ...  Image size (40 x 30), 8 bit detect 0 (0-40) (no stave found: page left as it is) Write: " +
                       out + " ... OK\n");
  // The page has no staves: it passes through unchanged.
  int W = 0, H = 0;
  testing::internal::CaptureStderr();
  ASSERT_GE(read_bmp(out.c_str(), pg_, &W, &H, 0), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(W, 40);
  EXPECT_EQ(H, 30);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) EXPECT_EQ(pg_.image[y][pg_.image.channels * x], (x == 5 && y == 7) ? 0 : 255);
}

TEST_F(RunTest, SingleModeFailuresExitOne) {
  Outcome o = run_tool({path("missing.bmp"), path("out.bmp")});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "Cannot open " + path("missing.bmp") + ": No such file or directory\n");
  EXPECT_FALSE(fs::exists(path("out.bmp")));

  // The output's folder is checked before the page is read.
  std::string in = page("in.bmp");
  o = run_tool({in, path("no/such/dir/out.bmp")});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "Cannot write " + path("no/such/dir/out.bmp") + ": folder " + path("no/such/dir") +
                       " does not exist\n");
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
  // The normal end of a series is no error; the summary counts the pages.
  EXPECT_EQ(o.err.find("Cannot open"), std::string::npos) << o.err;
  EXPECT_EQ(o.err.find("scan05"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("Summary: 3 pages, 3 written, 0 failed, 3 with no stave found ("),
            std::string::npos)
      << o.err;

  // Like a single file: the output's extension picks the format, --show is
  // numbered like the outputs.
  o = run_tool({"--show", path("s.png"), path("scan01"), path("res.png")});
  EXPECT_EQ(o.status, 0) << o.err;
  for (const char* f : {"res001.png", "res002.png", "res003.png", "s001.png", "s002.png", "s003.png"})
    EXPECT_TRUE(fs::exists(path(f))) << f;
  EXPECT_FALSE(fs::exists(path("res.png001.bmp")));
}

// A gap ends the series, and the numbers after it are named (any case of
// the extension, the counter's own width); an extension's case may change
// from page to page.
TEST_F(RunTest, SeriesNamesTheNumbersPastAGap) {
  page("pg1.bmp");
  page("pg2.BMP");  // the same extension in another case goes on
  page("pg3.bmp");
  page("pg5.Bmp");
  page("pg12.bmp");
  page("pg7.png");  // another format: no page of this series
  Outcome o = run_tool({path("pg1"), path("res")});
  EXPECT_EQ(o.status, 0) << o.err;
  for (const char* f : {"res001.bmp", "res002.bmp", "res003.bmp"}) EXPECT_TRUE(fs::exists(path(f))) << f;
  EXPECT_FALSE(fs::exists(path("res005.bmp")));
  EXPECT_NE(o.err.find("The series stops at number 4, which has no file; later numbers exist: 5 12 "
                       "(-o OUTDIR with the folder takes every file)\n"),
            std::string::npos)
      << o.err;
  // No hint when nothing lies past the end.
  o = run_tool({path("pg12"), path("end")});
  EXPECT_EQ(o.err.find("later numbers"), std::string::npos) << o.err;
}

// Options after the file names; many inputs without -o are told where -o goes.
TEST_F(RunTest, OptionsAfterTheNamesAndManyInputs) {
  const std::string in = page("dots.bmp");
  Outcome o = run_tool({in, path("o.bmp"), "--bw"});
  EXPECT_EQ(o.status, 0) << o.err;
  const std::string a = page("a.bmp"), b = page("b.bmp");
  o = run_tool({a, b, path("all.pdf")});
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find("3 arguments given: input and output are needed, then tiltL tiltR if wanted\n"
                       "Many inputs go after -o: stavefix [options] -o " + path("all.pdf") + " INPUT...\n"),
            std::string::npos)
      << o.err;
  EXPECT_FALSE(fs::exists(path("all.pdf")));
}

TEST_F(RunTest, SeriesStatusTellsWhatHappened) {
  // No page at all.
  Outcome o = run_tool({path("none1"), path("res")});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "Cannot open " + path("none1") +
                       ": No such file or directory (nor is there a first page " + path("none1") +
                       ".bmp, .png, .tif, .jpg or .pdf)\n");

  // A file that exists but is no picture does not stop the series: it is
  // reported, nothing is written for it, the next number is read, and the
  // run fails.
  page("bad1.bmp");
  std::ofstream(path("bad2.bmp")) << "not a bitmap";
  page("bad3.bmp");
  o = run_tool({path("bad1"), path("res")});
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(fs::exists(path("res001.bmp")));
  EXPECT_FALSE(fs::exists(path("res002.bmp")));
  EXPECT_TRUE(fs::exists(path("res003.bmp")));
  EXPECT_NE(o.err.find("Cannot read " + path("bad2.bmp") + ": not a picture it knows"), std::string::npos)
      << o.err;
  EXPECT_NE(o.err.find("Summary: 3 pages, 2 written, 1 failed"), std::string::npos) << o.err;

  // A folder that cannot take the outputs is found before any page is read.
  page("w1.bmp");
  page("w2.bmp");
  o = run_tool({path("w1"), path("nodir/res")});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err.find("Read:"), std::string::npos) << o.err;
}

TEST_F(RunTest, BadSeriesNameExitsOne) {
  // A name with an input extension is a file, never a series.
  Outcome o = run_tool({path("scan.BMP"), path("out")});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "Cannot open " + path("scan.BMP") + ": No such file or directory\n");
  // A counter of more than four digits keeps the old message.
  o = run_tool({path("page00001"), path("out")});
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
  EXPECT_EQ(pg_.image[0][pg_.image.channels * 2], 255);
  EXPECT_LT(pg_.image[0][pg_.image.channels * 11], 128);
  EXPECT_LT(pg_.image[H - 1][pg_.image.channels * 1], 128);
}

TEST_F(RunTest, TiltsMustBeNumbersInRange) {
  std::string in = page("in.bmp");
  ASSERT_EQ(run_tool({in, path("plain.bmp")}).status, 0);
  std::ifstream a(path("plain.bmp"), std::ios::binary);
  const std::string plain((std::istreambuf_iterator<char>(a)), {});
  Outcome o = run_tool({in, path("t.bmp"), "0", "-0"});
  ASSERT_EQ(o.status, 0) << o.err;
  std::ifstream b(path("t.bmp"), std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(b)), {}), plain);
  fs::remove(path("t.bmp"));

  // Refused before any page is read: no number, not finite, out of range.
  const struct {
    const char* left;
    const char* right;
    const char* message;
  } cases[] = {
      {"abc", "def", "Tilt \"abc\" is not a number (percent, from -25 to 25)"},
      {"0", "", "Tilt \"\" is not a number (percent, from -25 to 25)"},
      {"5x", "0", "Tilt \"5x\" is not a number (percent, from -25 to 25)"},
      {"nan", "inf", "Tilt \"nan\" is not a number (percent, from -25 to 25)"},
      {"0", "-inf", "Tilt \"-inf\" is not a number (percent, from -25 to 25)"},
      {"1e308", "1e308", "Tilt 1e308 is out of range: tilts are from -25 to 25 percent"},
      {"1e999", "0", "Tilt \"1e999\" is not a number (percent, from -25 to 25)"},
      {"51", "-51", "Tilt 51 is out of range: tilts are from -25 to 25 percent"},
      {"25", "-25.01", "Tilt -25.01 is out of range: tilts are from -25 to 25 percent"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.left) + " " + c.right);
    o = run_tool({in, path("t.bmp"), c.left, c.right});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, std::string(c.message) + "\nUsage : stavefix [options] input output [tiltL tiltR]\n"
                   "        stavefix [options] -o OUTDIR|FILE.pdf|FILE.tif INPUT...\n");
    EXPECT_FALSE(fs::exists(path("t.bmp")));
  }
  // The ends of the range are taken.
  for (auto t : {std::pair<const char*, const char*>{"25", "-25"}, {"-25", "25"}}) {
    o = run_tool({in, path("t.bmp"), t.first, t.second});
    EXPECT_EQ(o.status, 0) << o.err;
  }
}

// An output that would replace the input (by name, by another spelling or
// through a link) is refused before any work, and the input keeps its bytes;
// --in-place allows it for the page's output. --show and --report may never
// be the input, and --report's folder is checked before the work too.
TEST_F(RunTest, OutputsThatWouldReplaceTheInputAreRefused) {
  const std::string in = page("in.bmp");
  auto bytes = [](const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  };
  const std::string before = bytes(in);
  fs::create_symlink(in, path("link.bmp"));
  fs::create_hard_link(in, path("hard.bmp"));
  fs::create_directories(dir_ / "sub");
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const Case cases[] = {
      {{in, in}, "Cannot write " + in + ": it is the input file (give --in-place to replace it)\n"},
      {{in, path("sub/../in.bmp")}, "Cannot write " + path("sub/../in.bmp") + ": it is the input file"},
      {{in, path("link.bmp")}, "it is the input file (give --in-place"},
      {{in, path("hard.bmp")}, "it is the input file (give --in-place"},
      {{"--report", path("out.bmp"), in, path("out.bmp")}, "Option --report names the file " + path("out.bmp")},
      {{"--report", path("r.json"), path("link.bmp"), path("out.bmp")}, ""},
      {{"--report", in, path("link.bmp"), path("o2.bmp")}, "Cannot write " + in + ": it is the input file\n"},
      {{"--report", path("no/such/r.json"), in, path("out.bmp")},
       "Cannot write " + path("no/such/r.json") + ": folder " + path("no/such") + " does not exist\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const Outcome o = run_tool(c.args);
    if (c.says.empty()) {
      EXPECT_EQ(o.status, 0) << o.err;
      continue;
    }
    EXPECT_NE(o.status, 0);
    EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find("Read:"), std::string::npos) << "refused before the work: " << o.err;
    EXPECT_EQ(bytes(in), before);
  }
  EXPECT_FALSE(fs::exists(path("o2.bmp")));
  // Asked for, the page replaces its own file.
  const Outcome o = run_tool({"--in-place", in, in});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(fs::is_regular_file(in));
}
