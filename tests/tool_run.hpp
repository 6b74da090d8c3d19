// The tool's whole command line run in-process for tests: exit status and
// what it printed on standard error and standard output.
#pragma once

#include <gtest/gtest.h>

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

}  // namespace testtool
