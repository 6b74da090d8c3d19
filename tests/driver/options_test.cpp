// The command line's options: what each accepts, what ends them, and the
// usage error (status 2) for anything else.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/options.hpp"
#include "tool_run.hpp"

using namespace stavefix;

namespace {

/* parse: parse_options on "stavefix args...", stderr captured. */
int parse(std::vector<std::string> args, Options* o, std::string* err = nullptr) {
  // parse_options reads argv[0] as the program name, so prepending "stavefix" puts the test's own
  // arguments from argv[1] on, as on a real command line.
  args.insert(args.begin(), "stavefix");
  std::vector<char*> argv;
  // Each pointer aims into a string of the by-value args vector, which lives until parse returns,
  // so argv stays valid through the call.
  for (auto& a : args) argv.push_back(a.data());
  // Standard error is captured on every call and always released by GetCapturedStderr, even when
  // the caller passes no err to receive it.
  testing::internal::CaptureStderr();
  const int r = parse_options(static_cast<int>(argv.size()), argv.data(), o);
  const std::string e = testing::internal::GetCapturedStderr();
  if (err) *err = e;
  return r;
}

}  // namespace

TEST(Options, AcceptedForms) {
  Options o;
  // Both forms of value are shown: "--dpi 400" takes the next argument and "--threads=3" the text
  // after "=". The two names left over become args in their order.
  ASSERT_EQ(parse({"--dpi", "400", "--threads=3", "--show", "staves.png", "in.pdf", "out.pdf"}, &o), 0);
  EXPECT_EQ(o.dpi, 400.0);
  EXPECT_EQ(o.threads, 3);
  EXPECT_EQ(o.show, "staves.png");
  EXPECT_EQ(o.args, (std::vector<std::string>{"in.pdf", "out.pdf"}));
  EXPECT_FALSE(o.help);

  Options d;
  // Four arguments come back, so "-5" is kept as a name and not read as an option. dpi and threads
  // stay at their zero defaults.
  ASSERT_EQ(parse({"in.bmp", "out.bmp", "-5", "7"}, &d), 0);  // negative tilts are no options
  EXPECT_EQ(d.dpi, 0.0);
  EXPECT_EQ(d.threads, 0);
  EXPECT_TRUE(d.show.empty());
  EXPECT_EQ(d.args.size(), 4u);

  Options e;
  // parse returns 0 with both --help and --version set. After "--", "--odd-name.bmp" is taken as a
  // name.
  ASSERT_EQ(parse({"--help", "--version", "--", "--odd-name.bmp", "out.bmp"}, &e), 0);
  EXPECT_TRUE(e.help);
  EXPECT_TRUE(e.version);
  EXPECT_EQ(e.args, (std::vector<std::string>{"--odd-name.bmp", "out.bmp"}));

  Options f;  // options stand anywhere among the file names, up to "--"
  // "--threads" after "--" is a name and so leaves threads at 0. "--bw" between the names still
  // sets document.bw.
  ASSERT_EQ(parse({"in.bmp", "--dpi", "300", "out.png", "--bw", "--", "--threads", "-o"}, &f), 0);
  EXPECT_EQ(f.dpi, 300.0);
  EXPECT_TRUE(f.document.bw);
  EXPECT_EQ(f.threads, 0);
  EXPECT_EQ(f.args, (std::vector<std::string>{"in.bmp", "out.png", "--threads", "-o"}));

  Options g;  // -o takes the next argument, or what follows it
  // "out dir" holds a space but is one argv entry, so it becomes the output whole and never
  // reaches args.
  ASSERT_EQ(parse({"a.jpg", "-o", "out dir", "b.pdf", "--format=tif", "--plan"}, &g), 0);
  EXPECT_EQ(g.output, "out dir");
  EXPECT_EQ(g.format, "tif");
  EXPECT_TRUE(g.plan);
  EXPECT_EQ(g.args, (std::vector<std::string>{"a.jpg", "b.pdf"}));
  // g is reused here. The attached form "-oall.pdf" overwrites the earlier output with "all.pdf".
  ASSERT_EQ(parse({"-oall.pdf", "x"}, &g), 0);
  EXPECT_EQ(g.output, "all.pdf");
}

TEST(Options, RefusalsAreUsageErrors) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  // says is a substring of the refusal and not the whole message, so the usage lines that may
  // follow are not checked here.
  const Case cases[] = {
      {{"--frobnicate", "a", "b"}, "Unknown option: --frobnicate"},
      {{"--dpi"}, "Option --dpi needs a value"},
      {{"--dpi", "abc", "a", "b"}, "--dpi needs a resolution"},
      {{"--dpi", "5", "a", "b"}, "--dpi needs a resolution"},
      {{"--dpi=1e9", "a", "b"}, "--dpi needs a resolution"},
      {{"--dpi", "300x", "a", "b"}, "--dpi needs a resolution"},
      {{"--threads", "-1", "a", "b"}, "--threads needs a whole number"},
      {{"--threads", "2.5", "a", "b"}, "--threads needs a whole number"},
      {{"--show=", "a", "b"}, "--show needs a file name"},
      {{"--help=yes"}, "Option --help takes no value"},
      {{"a", "-o"}, "Option -o needs a folder"},
      {{"--format", "gif", "-o", "d", "a"}, "--format needs png, tif, pdf, jpg or bmp"},
      {{"--jobs="}, "--jobs needs a file name"},
  };
  for (const Case& c : cases) {
    Options o;
    std::string err;
    // Every refusal must return status 2.
    EXPECT_EQ(parse(c.args, &o, &err), 2) << c.says;
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
  }
}

TEST(Options, ThroughTheTool) {
  // run_tool runs the whole tool, so the two usage lines follow the one-line refusal from
  // parse_options.
  testtool::Outcome o = testtool::run_tool({"--bogus", "a.bmp", "b.bmp"});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "Unknown option: --bogus\nUsage : stavefix [options] input output [tiltL tiltR]\n"
                   "        stavefix [options] -o OUTDIR|FILE.pdf|FILE.tif INPUT...\n");
  o = testtool::run_tool({"--version"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out.rfind("stavefix ", 0), 0u);
  o = testtool::run_tool({"--dpi", "300", "only-one-name"});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "1 argument given: input and output are needed, then tiltL tiltR if wanted\n"
                   "Usage : stavefix [options] input output [tiltL tiltR]\n"
                   "        stavefix [options] -o OUTDIR|FILE.pdf|FILE.tif INPUT...\n");
  // An option after the names is an option, never taken for a tilt (the
  // missing page is what fails); negative tilts still are tilts.
  o = testtool::run_tool({"no-such-page.bmp", "out.bmp", "--threads", "2"});
  // Status 1 is an input failure, not a usage error: "--threads 2" is read as an option, leaving
  // two names and a missing page.
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "Cannot open no-such-page.bmp: No such file or directory\n");
  o = testtool::run_tool({"no-such-page.bmp", "out.bmp", "5", "--dpi=300"});
  // "--dpi=300" is taken out as an option, so the count is the three names "no-such-page.bmp",
  // "out.bmp" and "5", and that count is refused with status 2.
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err.rfind("3 arguments given: ", 0), 0u) << o.err;
  o = testtool::run_tool({"no-such-page.bmp", "out.bmp", "-5", "-7"});
  EXPECT_EQ(o.status, 1);  // read as tilts: the missing page is what fails
  // Options that belong to -o's run are refused without it.
  o = testtool::run_tool({"--format", "tif", "a.bmp", "b.bmp"});
  // The message starts with this line; startsWith via rfind at 0 leaves what follows it unchecked.
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err.rfind("Option --format goes with -o OUTDIR\n", 0), 0u) << o.err;
}

// --clean, --bw, --crop [sheet|music], --upright and --document (all but
// --bw); "sheet" or "music" after --crop is its value, anything else a file
// name.
TEST(Options, DocumentOptions) {
  struct Case {
    std::vector<std::string> args;
    bool clean, bw;
    Crop crop;
    bool upright;
    std::size_t files;
  };
  // A bare --crop means sheet. "in.png" after it is kept as a file and not taken as its value, so
  // two files remain.
  const Case cases[] = {
      {{"in.png", "out.png"}, false, false, Crop::none, false, 2},
      {{"--clean", "in.png", "out.png"}, true, false, Crop::none, false, 2},
      {{"--bw", "in.png", "out.png"}, false, true, Crop::none, false, 2},
      {{"--crop", "in.png", "out.png"}, false, false, Crop::sheet, false, 2},
      {{"--crop", "music", "in.png", "out.png"}, false, false, Crop::music, false, 2},
      {{"--crop=music", "in.png", "out.png"}, false, false, Crop::music, false, 2},
      {{"--crop", "sheet", "in.png", "out.png"}, false, false, Crop::sheet, false, 2},
      {{"--upright", "in.png", "out.png"}, false, false, Crop::none, true, 2},
      {{"--upright", "--crop", "in.png", "out.png"}, false, false, Crop::sheet, true, 2},
      {{"--document", "in.png", "out.png"}, true, false, Crop::sheet, true, 2},
      {{"--crop", "music", "--document", "--bw", "in.png", "out.png"}, true, true, Crop::music, true, 2},
  };
  for (const Case& c : cases) {
    Options o;
    ASSERT_EQ(parse(c.args, &o), 0) << c.args[0];
    EXPECT_EQ(o.document.clean, c.clean) << c.args[0];
    EXPECT_EQ(o.document.bw, c.bw) << c.args[0];
    EXPECT_EQ(o.document.crop, c.crop) << c.args[0];
    EXPECT_EQ(o.upright, c.upright) << c.args[0];
    EXPECT_EQ(o.args.size(), c.files) << c.args[0];
  }
  Options o;
  std::string err;
  // A --crop value other than sheet or music is a usage error.
  EXPECT_EQ(parse({"--crop=page", "in.png", "out.png"}, &o, &err), 2);
  EXPECT_NE(err.find("--crop takes sheet or music"), std::string::npos) << err;
  // --clean and --upright take no value, so "=yes" is refused with status 2 like --help=yes above.
  EXPECT_EQ(parse({"--clean=yes", "in.png", "out.png"}, &o, &err), 2);
  EXPECT_EQ(parse({"--upright=yes", "in.png", "out.png"}, &o, &err), 2);
}
