// Document pages through the whole tool with every option: a photo of a page
// on a table, a book photo with its facing page, and one system or stave beside a
// wide white margin (the sheet-edge search once ran past its buffer there). Every
// run writes its page; under the sanitizers (CI) no run reads or writes
// outside its memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hardening_util.hpp"

using namespace hardening;

namespace {

TEST(EveryOption, DocumentPagesAreWrittenWithEveryOption) {
  const fs::path dir = scratch("every_option");
  struct Page {
    const char* name;
    const char* make;  // make_page's options
  };
  const Page pages[] = {
      {"photo", "--width 700 --height 990 --staves 5 --margins 40,60,50,55 --light 170 --paper 200 --noise 6 --curl 10"},
      {"book", "--width 700 --height 990 --photo --curl 12 --seed 3 --staves 5"},
      {"one_system", "--width 1400 --height 420 --staves 2 --braces --no-text --noise 3"},
      {"one_stave", "--width 2400 --height 300 --staves 1 --no-text --noise 3"},
      {"colour_photo",
       "--width 700 --height 990 --staves 5 --margins 40,60,50,55 --light 170 --paper 200 --noise 6 --curl 10 "
       "--cast 0.8,0.93,1 --pen 2"},
  };
  const std::vector<std::vector<std::string>> options = {
      {},           {"--crop"},           {"--crop", "music"}, {"--clean"},   {"--bw"},
      {"--upright"}, {"--document"}, {"--document", "--bw"}, {"--colour"}, {"--crop", "--threads", "1"},
      {"--colour", "--document"}, {"--colour", "--crop", "music"},
  };
  for (const Page& p : pages) {
    const fs::path in = dir / (std::string(p.name) + ".bmp");
    const std::string make = std::string(MAKE_PAGE_EXE) + " " + in.string() + " " + p.make + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    int k = 0;
    for (const std::vector<std::string>& o : options) {
      std::vector<std::string> args = o;
      const fs::path out = dir / (std::string(p.name) + "_" + std::to_string(k++) + ".png");
      args.push_back(in.string());
      args.push_back(out.string());
      std::string label = p.name;
      for (const std::string& a : o) label += " " + a;
      SCOPED_TRACE(label);
      const Outcome r = run_tool(args);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(fs::is_regular_file(out)) << r.err;
    }
  }
  fs::remove_all(dir);
}

}  // namespace
