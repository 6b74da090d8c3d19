// Tests of the safe output on its own: a commit that fails leaves nothing
// behind. The writers' use of it is tested with each writer.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bmp/bmp_builder.hpp"
#include "page_file/safe_output.hpp"

// The last step can fail too: when the rename cannot put the file in place
// (here the output's name has become a folder in the meantime), commit
// reports it and removes the temporary file; the folder is left as it was.
TEST(OutputSafety, FailedRenameLeavesNoTemporaryFile) {
  bmptest::TempDir dir;
  const std::string p = dir.file("out.bmp");
  stavefix::OutFile out;
  ASSERT_TRUE(stavefix::open_output(p.c_str(), &out));
  ASSERT_TRUE(out.unnamed || !out.temp.empty());
  ASSERT_GE(std::fputs("page", out.f), 0);
  std::filesystem::create_directory(p);
  bmptest::save(p + "/keep", {'k'});
  EXPECT_FALSE(stavefix::commit_output(&out));
  EXPECT_TRUE(out.temp.empty());
  EXPECT_EQ(dir.names(), std::vector<std::string>{"out.bmp"});
  EXPECT_TRUE(std::filesystem::is_directory(p));
  EXPECT_EQ(bmptest::load(p + "/keep"), std::vector<unsigned char>{'k'});
}
