// The tool's whole command line run in-process for tests: exit status and
// what it printed on standard error and standard output; and a scratch folder
// for the files of such a run.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/run.hpp"

namespace testtool {

struct Outcome {
  int status;
  std::string err;
  std::string out;
};

/* run_tool: runs `stavefix args...` through the driver, both streams captured. */
inline Outcome run_tool(std::vector<std::string> args) {
  args.insert(args.begin(), "stavefix");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  const int st = stavefix::run(static_cast<int>(argv.size()), argv.data());
  std::string err = testing::internal::GetCapturedStderr();
  return {st, err, testing::internal::GetCapturedStdout()};
}

/* scratch: a fresh, empty folder stavefix_<what>_<tag> in the temporary
   folder; series names take their counter from the first digit of the whole
   path, so the tag spells the process number in letters. */
inline std::filesystem::path scratch(const std::string& what) {
  std::string tag = std::to_string(::getpid());
  for (char& c : tag) c = static_cast<char>('a' + (c - '0'));
  std::filesystem::path d = std::filesystem::temp_directory_path() / ("stavefix_" + what + "_" + tag);
  std::filesystem::remove_all(d);
  std::filesystem::create_directories(d);
  return d;
}

}  // namespace testtool
