// A run killed while it writes its output: SIGTERM, SIGINT and SIGKILL, sent
// the moment the tool holds its output open, leave the folder as it was
// before the run: the earlier output untouched and no temporary file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tool_run.hpp"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> names(const fs::path& d) {
  std::vector<std::string> n;
  for (const auto& e : fs::directory_iterator(d)) n.push_back(e.path().filename().string());
  std::sort(n.begin(), n.end());
  return n;
}

std::string contents(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Starts the tool on args (both streams to /dev/null, SIGINT not ignored
// even where the test runs in the background).
pid_t start_tool(const std::vector<std::string>& args) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    std::freopen("/dev/null", "w", stderr);
    std::freopen("/dev/null", "w", stdout);
    std::vector<char*> argv;
    std::string exe = STAVEFIX_EXE;
    argv.push_back(exe.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
  }
  return pid;
}

// True once process pid has a file open in folder d other than `except`:
// the output being written (an unnamed file shows as "d/#inode (deleted)").
bool writing_in(pid_t pid, const fs::path& d, const fs::path& except) {
  std::error_code ec;
  const std::string prefix = d.string() + "/";
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    const fs::path target = fs::read_symlink(e.path(), ec);
    if (ec) continue;
    const std::string t = target.string();
    if (t.rfind(prefix, 0) == 0 && target != except) return true;
  }
  return false;
}

TEST(Interrupt, KilledWhileWritingLeavesTheEarlierOutput) {
  const fs::path dir = testtool::scratch("interrupt");
  const fs::path in = dir / "in.bmp", out = dir / "out.bmp";
  // An A4 page at 300 dpi: some 8.7 MB written row by row.
  const std::string make = std::string(MAKE_PAGE_EXE) + " " + in.string() + " --a4 --curl 10 >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  for (int sig : {SIGTERM, SIGINT, SIGKILL}) {
    SCOPED_TRACE(strsignal(sig));
    { std::ofstream(out, std::ios::binary) << "the earlier output"; }
    const pid_t pid = start_tool({in.string(), out.string()});
    ASSERT_GT(pid, 0);
    bool seen = false;
    int status = 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < give_up) {
      if (::waitpid(pid, &status, WNOHANG) == pid) break;
      if (writing_in(pid, dir, in)) {
        seen = true;
        ::kill(pid, sig);
        ::waitpid(pid, &status, 0);
        break;
      }
    }
    ASSERT_TRUE(seen) << "the run ended before it was seen writing";
    EXPECT_TRUE(WIFSIGNALED(status));
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), sig);
    }
    EXPECT_EQ(names(dir), (std::vector<std::string>{"in.bmp", "out.bmp"}));
    EXPECT_EQ(contents(out), "the earlier output");
  }
  fs::remove_all(dir);
}

}  // namespace
