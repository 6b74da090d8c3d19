// Faults while writing, through the whole tool: a full file system, a
// read-only folder, a missing folder; in single and in series mode.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "hardening_util.hpp"

using namespace hardening;

namespace {

// A small tmpfs of its own (the tests run as root on these machines). When
// the system refuses the mount the tests that need it are skipped.
class SmallDisk {
 public:
  SmallDisk(const fs::path& at, const char* options) : at_(at) {
    fs::create_directories(at);
    mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, options) == 0;
    if (!mounted_) reason_ = std::strerror(errno);
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& reason() const { return reason_; }
  // Makes the mounted file system read-only.
  bool read_only() { return ::mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0; }

 private:
  fs::path at_;
  bool mounted_ = false;
  std::string reason_;
};

std::string contents(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

class WriteFaults : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratch("write_faults");
    // A 400 x 300 page of scattered dots: about 121 kB as an 8-bit file.
    fill(400, 300, [](int x, int y) { return (x * 2654435761u ^ y * 40503u) % 97 ? 255 : 0; });
    save(dir_ / "page1.bmp", 400, 300);
    save(dir_ / "page2.bmp", 400, 300);
    save(dir_ / "page3.bmp", 400, 300);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The files in a folder, by name.
  static std::vector<std::string> names(const fs::path& d) {
    std::vector<std::string> n;
    for (const auto& e : fs::directory_iterator(d)) n.push_back(e.path().filename().string());
    std::sort(n.begin(), n.end());
    return n;
  }

  fs::path dir_;
};

}  // namespace

TEST_F(WriteFaults, FullDiskKeepsTheEarlierOutput) {
  SmallDisk disk(dir_ / "disk", "size=64k");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.reason();
  const fs::path out = dir_ / "disk" / "out.bmp";
  std::ofstream(out) << "earlier output";
  Outcome o = run_tool({(dir_ / "page1.bmp").string(), out.string()});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find(out.string() + ": " + std::strerror(ENOSPC) + "\n"), std::string::npos) << o.err;
  EXPECT_EQ(contents(out), "earlier output");
  EXPECT_EQ(names(dir_ / "disk"), std::vector<std::string>{"out.bmp"});  // no temporary file left
}

TEST_F(WriteFaults, ReadOnlyFolder) {
  SmallDisk disk(dir_ / "ro", "size=1m");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.reason();
  std::ofstream(dir_ / "ro" / "out.bmp") << "earlier output";
  ASSERT_TRUE(disk.read_only());
  const fs::path out = dir_ / "ro" / "out.bmp";
  Outcome o = run_tool({(dir_ / "page1.bmp").string(), out.string()});
  EXPECT_EQ(o.status, 1);
  // Found before the page is read.
  EXPECT_EQ(o.err, "Cannot write " + out.string() + ": " + std::strerror(EROFS) + " (folder " +
                       (dir_ / "ro").string() + ")\n");
  EXPECT_EQ(contents(out), "earlier output");
}

TEST_F(WriteFaults, MissingFolder) {
  const fs::path out = dir_ / "no" / "such" / "out.bmp";
  Outcome o = run_tool({(dir_ / "page1.bmp").string(), out.string()});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "Cannot write " + out.string() + ": folder " + (dir_ / "no" / "such").string() +
                       " does not exist\n");
  EXPECT_FALSE(fs::exists(dir_ / "no"));
}

TEST_F(WriteFaults, SeriesGoesOnAfterAFullDisk) {
  // Room for one page: the first fits, the later ones do not, and none of
  // them leaves a partial file behind.
  SmallDisk disk(dir_ / "disk", "size=192k");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.reason();
  std::ofstream(dir_ / "disk" / "ballast") << std::string(40 * 1024, 'x');
  Outcome o = run_tool({(dir_ / "page1").string(), (dir_ / "disk" / "res").string()});
  EXPECT_EQ(o.status, 1) << o.err;  // a write failed
  EXPECT_TRUE(fs::exists(dir_ / "disk" / "res001.bmp"));
  EXPECT_FALSE(fs::exists(dir_ / "disk" / "res002.bmp"));
  EXPECT_NE(o.err.find(std::string(std::strerror(ENOSPC))), std::string::npos) << o.err;
  // The series read on to its end.
  EXPECT_NE(o.err.find("Read: " + (dir_ / "page3.bmp").string()), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("Summary: 3 pages, 1 written, 2 failed"), std::string::npos) << o.err;
  int W = 0, H = 0;
  EXPECT_TRUE(load(dir_ / "disk" / "res001.bmp", &W, &H));
  EXPECT_EQ(names(dir_ / "disk"), (std::vector<std::string>{"ballast", "res001.bmp"}));
}
