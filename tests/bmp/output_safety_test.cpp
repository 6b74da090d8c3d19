// Tests that the writers never leave a half-written file, never destroy an
// earlier output on failure, and write devices directly.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "bmp_builder.hpp"

namespace {

using Writer = int (*)(const char*, stavefix::PixelRows, int, int, int);

struct Call {
  int ret;
  std::string err;
};

// Fills a w x h grey page and writes it with the given writer.
Call write_with(Writer writer, const std::string& p, int w = 20, int h = 20) {
  bmptest::canvas(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) bmptest::set_px(x, y, (x * 9 + y) * 0x010101u);
  testing::internal::CaptureStderr();
  const int r = writer(p.c_str(), bmptest::page().image, w, h, 0);
  return {r, testing::internal::GetCapturedStderr()};
}

const Writer kWriters[] = {stavefix::write_bmp_8bit, stavefix::write_bmp};

// Writes fail with EFBIG past a small file size limit, even for root.
struct FileSizeLimit {
  rlimit old{};
  void (*old_handler)(int);
  explicit FileSizeLimit(rlim_t bytes) {
    old_handler = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit lim = old;
    lim.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
  }
};

TEST(OutputSafety, FailedWriteKeepsEarlierOutputAndLeavesNoTemp) {
  bmptest::TempDir dir;
  const std::string p = dir.file("out.bmp");
  const std::vector<unsigned char> old = {'o', 'l', 'd'};
  for (Writer writer : kWriters) {
    bmptest::save(p, old);
    Call c;
    {
      FileSizeLimit limit(1500);  // 200 x 200 needs far more
      c = write_with(writer, p, 200, 200);
    }
    EXPECT_EQ(c.ret, -1);
    // No OK; the system's reason, as perror gives it.
    EXPECT_EQ(c.err, "Write: " + p + " ... " + p + ": " + std::strerror(EFBIG) + "\n");
    EXPECT_EQ(bmptest::load(p), old);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"out.bmp"});
  }
}

TEST(OutputSafety, MissingFolderReportsAndCreatesNothing) {
  bmptest::TempDir dir;
  const std::string p = dir.file("nodir/out.bmp");
  Call c = write_with(stavefix::write_bmp_8bit, p);
  EXPECT_EQ(c.ret, -1);
  EXPECT_EQ(c.err, "Write: " + p + " ... " + p + ": " + std::strerror(ENOENT) + "\n");
  c = write_with(stavefix::write_bmp, p);
  EXPECT_EQ(c.ret, -1);
  EXPECT_EQ(c.err, "Write: " + p + " ... Cannot create " + p + "\n");
  EXPECT_TRUE(dir.names().empty());
}

TEST(OutputSafety, SuccessLeavesOnlyTheOutputWithUsualMode) {
  bmptest::TempDir dir;
  const std::string p = dir.file("new.bmp");
  const mode_t saved = umask(027);
  Call c = write_with(stavefix::write_bmp_8bit, p);
  umask(saved);
  ASSERT_EQ(c.ret, 0);
  struct stat st;
  ASSERT_EQ(stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);  // 0666 & ~027, as fopen would give
  EXPECT_EQ(dir.names(), std::vector<std::string>{"new.bmp"});

  // An existing output keeps its mode and gets the new content.
  ASSERT_EQ(chmod(p.c_str(), 0604), 0);
  c = write_with(stavefix::write_bmp, p, 3, 3);
  ASSERT_EQ(c.ret, 0);
  ASSERT_EQ(stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_EQ(bmptest::load(p).size(), 54u + 12u * 3u);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"new.bmp"});
}

TEST(OutputSafety, WritesThroughSymlink) {
  bmptest::TempDir dir;
  const std::string target = dir.file("target.bmp"), link = dir.file("link.bmp");
  bmptest::save(target, {'x'});
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  ASSERT_EQ(write_with(stavefix::write_bmp_8bit, link, 4, 4).ret, 0);
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(bmptest::load(target).size(), 1078u + 4u * 4u);
  EXPECT_EQ(dir.names().size(), 2u);
}

// Devices are written in place: /dev/null accepts, /dev/full fails, and
// neither is replaced by a regular file.
TEST(OutputSafety, DevicesWrittenDirectly) {
  for (Writer writer : kWriters) {
    Call c = write_with(writer, "/dev/null");
    EXPECT_EQ(c.ret, 0);
    EXPECT_EQ(c.err, "Write: /dev/null ... OK\n");
    c = write_with(writer, "/dev/full");
    EXPECT_EQ(c.ret, -1);
    EXPECT_EQ(c.err, std::string("Write: /dev/full ... /dev/full: ") + std::strerror(ENOSPC) + "\n");
  }
  struct stat st;
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  ASSERT_EQ(stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

}  // namespace
