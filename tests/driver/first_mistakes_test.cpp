// A new user's first runs: every ordinary mistake answered with one line
// that names the file and the reason, with the documented status; nothing
// read when the command line or the output cannot work; any file name taken.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "codec/page_source.hpp"
#include "pagegen/pagegen.hpp"
#include "small_music.hpp"
#include "tool_run.hpp"

namespace fs = std::filesystem;
using testtool::Outcome;
using testtool::run_tool;

namespace {

class FirstMistakes : public testing::Test {
 protected:
  // Builds every input file once for the whole suite; the cases in
  // EachMistakeGetsItsMessageAndStatus read these files but never change them, so their order does
  // not matter.
  static void SetUpTestSuite() {
    dir_ = testtool::scratch("first_mistakes");
    const auto page = stavefix::pagegen::make_page(testtool::small_music());
    // Every other picture here is a copy of this BMP, so a wrong status on a renamed copy points
    // at name handling rather than at the picture.
    ASSERT_TRUE(stavefix::pagegen::write_page_bmp(page, (dir_ / "music.bmp").string(), 8));
    // Each copy covers one of the "any name works" cases: a space in the name, an upper-case
    // extension, and no extension at all.
    for (const char* copy : {"my page.bmp", "Scan.BMP", "noext"})
      fs::copy_file(dir_ / "music.bmp", dir_ / copy);
    // Each of these files starts with a few header bytes, so the expected messages must name the
    // format from the content rather than from the extension.
    std::ofstream(dir_ / "x.gif", std::ios::binary) << "GIF89a\x01\x00\x01\x00";
    // The length of 16 is given because the literal holds NUL bytes, and the one-argument string
    // constructor would stop at the first of them.
    std::ofstream(dir_ / "x.webp", std::ios::binary) << std::string("RIFF\x10\0\0\0WEBPVP8 ", 16);
    // The trailing NUL goes in as a char because a "\0" inside the literal would end the C string
    // before the stream writes it.
    std::ofstream(dir_ / "x.pgm", std::ios::binary) << "P5\n1 1\n255\n" << '\0';
    std::ofstream(dir_ / "notes.txt") << "shopping list";
    // A file of zero bytes, so the reader must report an empty file instead of an unknown format.
    std::ofstream(dir_ / "empty.png");
    // A folder with a picture's extension, used both as an input and as an output to get the two
    // folder messages.
    fs::create_directories(dir_ / "folder.png");
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }

  // "{D}" in an argument stands for the scratch folder.
  static std::string expand(std::string s) {
    // Replaces every "{D}"; 3 is its length. For example, "{D}/o.png" with dir_ "/tmp/s" becomes
    // "/tmp/s/o.png".
    for (std::size_t at; (at = s.find("{D}")) != std::string::npos;) s.replace(at, 3, dir_.string());
    return s;
  }

  // Shared by every test in the suite; it is set in SetUpTestSuite and so is valid only after that
  // has run.
  static fs::path dir_;
};

fs::path FirstMistakes::dir_;

struct Case {
  std::vector<std::string> args;
  // The expected exit status: 0 for success, 1 for a file that cannot be read or written, 2 for a
  // bad command line or option.
  int status;
  std::string err;       // standard error exactly ("{D}" expanded), or ...
  std::string starts;    // ... how it starts when the rest is a progress line
  std::string written;   // a file the run must write; every other output stays unwritten
};

}  // namespace

TEST_F(FirstMistakes, EachMistakeGetsItsMessageAndStatus) {
  const std::string usage = "Usage : stavefix [options] input output [tiltL tiltR]\n"
                   "        stavefix [options] -o OUTDIR|FILE.pdf|FILE.tif INPUT...\n";
  const Case cases[] = {
      // Inputs.
      {{"{D}/missing.png", "{D}/o.png"}, 1, "Cannot open {D}/missing.png: No such file or directory\n", "", ""},
      {{"{D}/missing", "{D}/o.png"}, 1,
       "Cannot open {D}/missing: No such file or directory\n", "", ""},
      {{"{D}/x.gif", "{D}/o.bmp"}, 1,
       "Cannot read {D}/x.gif: a GIF file; stavefix reads BMP, PNG, TIFF, JPEG and PDF\n", "", ""},
      {{"{D}/x.webp", "{D}/o.bmp"}, 1,
       "Cannot read {D}/x.webp: a WebP file; stavefix reads BMP, PNG, TIFF, JPEG and PDF\n", "", ""},
      {{"{D}/x.pgm", "{D}/o.bmp"}, 1,
       "Cannot read {D}/x.pgm: a PNM (PBM, PGM, PPM) file; stavefix reads BMP, PNG, TIFF, JPEG and PDF\n", "", ""},
      {{"{D}/notes.txt", "{D}/o.bmp"}, 1,
       "Cannot read {D}/notes.txt: not a picture it knows; stavefix reads BMP, PNG, TIFF, JPEG and PDF\n", "", ""},
      {{"{D}/empty.png", "{D}/o.bmp"}, 1, "Cannot read {D}/empty.png: the file is empty\n", "", ""},
      {{"{D}/folder.png", "{D}/o.bmp"}, 1, "Cannot read {D}/folder.png: it is a folder, not a file\n", "", ""},
      // Any name works: spaces, upper-case extensions, no extension at all.
      {{"{D}/my page.bmp", "{D}/o p.png"}, 0, "", "Read: {D}/my page.bmp ... ", "o p.png"},
      {{"{D}/Scan.BMP", "{D}/O.PNG"}, 0, "", "Read: {D}/Scan.BMP ... ", "O.PNG"},
      {{"{D}/noext", "{D}/o.Tiff"}, 0, "", "Read: {D}/noext ... ", "o.Tiff"},
      // Outputs: checked before anything is read.
      {{"{D}/music.bmp", "{D}/o.gif"}, 2,
       "Cannot write {D}/o.gif: unknown output format \".gif\" (use .bmp, .png, .tif, .tiff, .jpg, .jpeg or .pdf)\n",
       "", ""},
      {{"{D}/music.bmp", "{D}/o.jpg"}, 0, "", "Read: {D}/music.bmp ... ", "o.jpg"},
      {{"--quality", "101", "{D}/music.bmp", "{D}/o.jpg"}, 2,
       "Option --quality needs a whole number from 1 to 100, not \"101\"\n" + usage, "", ""},
      {{"--compress", "small", "{D}/music.bmp", "{D}/o.png"}, 2,
       "Option --compress needs fast or best, not \"small\"\n" + usage, "", ""},
      {{"{D}/music.bmp", "{D}/nonexist/o.pdf"}, 1,
       "Cannot write {D}/nonexist/o.pdf: folder {D}/nonexist does not exist\n", "", ""},
      {{"{D}/music.bmp", "{D}/music.bmp/o.png"}, 1,
       "Cannot write {D}/music.bmp/o.png: {D}/music.bmp is not a folder\n", "", ""},
      {{"{D}/music.bmp", "{D}/folder.png"}, 1, "Cannot write {D}/folder.png: it is a folder\n", "", ""},
      {{"--show", "{D}/s.jpg", "{D}/music.bmp", "{D}/o.png"}, 2,
       "Option --show needs a .png file name, not \"{D}/s.jpg\"\n", "", ""},
      {{"--show", "{D}/y.png", "{D}/music.bmp", "{D}/y.png"}, 2,
       "Option --show names the output file {D}/y.png: give it a name of its own\n", "", ""},
      // Command lines.
      {{"-x", "{D}/music.bmp", "{D}/o.bmp"}, 2, "Unknown option: -x\n" + usage, "", ""},
      {{"--colour-me", "{D}/music.bmp", "{D}/o.bmp"}, 2, "Unknown option: --colour-me\n" + usage, "", ""},
      {{"{D}/music.bmp", "{D}/o.bmp", "abc", "def"}, 2,
       "Tilt \"abc\" is not a number (percent, from -25 to 25)\n" + usage, "", ""},
      {{"{D}/music.bmp", "{D}/o.bmp", "51", "-51"}, 2,
       "Tilt 51 is out of range: tilts are from -25 to 25 percent\n" + usage, "", ""},
      {{"{D}/music.bmp", "{D}/o.bmp", "3"}, 2,
       "3 arguments given: input and output are needed, then tiltL tiltR if wanted\n" + usage, "", ""},
  };
  // Each case is a separate run of the tool; the cleanup at the end of the loop makes every later
  // case start with no outputs present.
  for (const Case& c : cases) {
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(expand(a));
    std::string line;
    for (const std::string& a : args) line += " " + a;
    // Prefixes every failure inside this iteration with the full command line, so the failing case
    // can be identified.
    SCOPED_TRACE("stavefix" + line);
    const Outcome o = run_tool(args);
    EXPECT_EQ(o.status, c.status) << o.err;
    // An empty err means that standard error is compared only by its prefix and ending below.
    if (!c.err.empty()) {
      EXPECT_EQ(o.err, expand(c.err));
    }
    if (!c.starts.empty()) {
      // rfind at position 0 returns 0 only when the expected text is a prefix of standard error.
      EXPECT_EQ(o.err.rfind(expand(c.starts), 0), 0u) << o.err;
      // The progress line must report the staves found on the sample page, which shows that the
      // picture was really processed and not just copied.
      EXPECT_NE(o.err.find("detect 4 "), std::string::npos) << o.err;
      EXPECT_EQ(o.err.substr(o.err.size() - 4), " OK\n") << o.err;
    }
    // Checks every output name any case might write: only the case's own output may exist, and it
    // is deleted at once.
    for (const char* out : {"o.png", "o.bmp", "o.jpg", "o.gif", "o p.png", "O.PNG", "o.Tiff", "s.jpg", "y.png"}) {
      const bool wanted = c.written == out;
      EXPECT_EQ(fs::exists(dir_ / out), wanted) << out;
      if (wanted) fs::remove(dir_ / out);
    }
    // No case writes anything to standard output; messages and progress both go to standard error.
    EXPECT_EQ(o.out, "");
  }
}

// Two spellings of one file are one file: --show may not name the output.
TEST_F(FirstMistakes, ShowAndOutputSpelledDifferently) {
  // The folder must exist for "sub/.." to resolve to dir_ on the filesystem.
  fs::create_directories(dir_ / "sub");
  const std::string show = (dir_ / "y.png").string();
  const std::string out = (dir_ / "sub" / ".." / "y.png").string();
  const Outcome o = run_tool({"--show", show, (dir_ / "music.bmp").string(), out});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "Option --show names the output file " + show + ": give it a name of its own\n");
  // The refusal happens before anything is written, so neither spelling leaves a file.
  EXPECT_FALSE(fs::exists(dir_ / "y.png"));
}

// Help and version: -h anywhere among the options, both texts when both asked.
TEST_F(FirstMistakes, HelpAndVersionTogether) {
  // The extra argument is ignored once -h is seen, and the usage text goes to standard output with
  // status 0.
  Outcome o = run_tool({"-h", "extra"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "Usage : stavefix [options] input output [tiltL tiltR]\n"
                   "        stavefix [options] -o OUTDIR|FILE.pdf|FILE.tif INPUT...\n");
  o = run_tool({"--version", "--help"});
  EXPECT_EQ(o.status, 0);
  // With both flags, the usage text comes first and a line starting "stavefix " follows somewhere
  // after it.
  EXPECT_EQ(o.out.rfind("Usage : stavefix", 0), 0u);
  EXPECT_NE(o.out.find("\nstavefix "), std::string::npos) << o.out;
}

// A US Legal page (8.5 x 14 inches at 150 dpi, 1.65 times as tall as wide)
// keeps every row and every stave, its first and last included.
TEST_F(FirstMistakes, TallPageKeepsEveryRowAndStave) {
  stavefix::pagegen::PageParams p;
  // 1275 is 8.5 × 150 and 2100 is 14 × 150.
  p.width = 1275;
  p.height = 2100;
  p.staves = 12;
  p.spacing = 10.0;
  p.curl = 8.0;
  const auto page = stavefix::pagegen::make_page(p);
  ASSERT_LT(page.staves.front().lines[0], 0.1 * p.height);  // a stave in the rows a trim cut
  // Here 0.9 × 2100 = 1890, so the last stave's bottom line lies in the last tenth of the rows.
  ASSERT_GT(page.staves.back().lines[4], 0.9 * p.height);
  ASSERT_TRUE(stavefix::pagegen::write_page_bmp(page, (dir_ / "legal.bmp").string(), 8));
  const Outcome o = run_tool({(dir_ / "legal.bmp").string(), (dir_ / "legal.png").string()});
  EXPECT_EQ(o.status, 0) << o.err;
  // All 12 staves must be detected, the first and last included.
  EXPECT_NE(o.err.find("detect 12 "), std::string::npos) << o.err;
  // Captures the reader's messages so that they stay out of the test's output.
  testing::internal::CaptureStderr();
  auto src = stavefix::open_pages((dir_ / "legal.png").string().c_str(), stavefix::ReadOptions{});
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(src);
  stavefix::DecodedPage out;
  ASSERT_TRUE(src->decode(0, &out));
  // Output dimensions equal to the input's show that no row or column was trimmed.
  EXPECT_EQ(out.width, 1275);
  EXPECT_EQ(out.height, 2100);
}
