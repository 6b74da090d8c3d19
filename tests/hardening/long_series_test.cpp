// A long series through the whole tool: hundreds of small pages with a stave,
// flat memory, every output right, and counters past 999 and 9999.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "hardening_util.hpp"

using namespace hardening;

namespace {

// Resident memory of this process in kB.
long resident_kb() {
  std::ifstream f("/proc/self/statm");
  long pages = 0, resident = 0;
  f >> pages >> resident;
  return resident * 4;
}

std::string contents(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// A 240 x 160 page with one skewed stave (one row down every 40 columns).
void stave_page() {
  fill(240, 160, [](int x, int y) {
    const int top = 60 + x / 40;
    return (x > 10 && x < 230 && y >= top && y <= top + 32 && (y - top) % 8 == 0) ? 0 : 255;
  });
}

}  // namespace

TEST(LongSeries, HundredsOfPagesPastNineHundredNinetyNine) {
  const fs::path dir = scratch("long_series");
  stave_page();
  save(dir / "src.bmp", 240, 160);
  // The expected output: the same page straightened on its own.
  Outcome o = run_tool({(dir / "src.bmp").string(), (dir / "expected.bmp").string()});
  ASSERT_EQ(o.status, 0) << o.err;
  ASSERT_NE(o.err.find("detect 1 "), std::string::npos) << o.err;
  const std::string expected = contents(dir / "expected.bmp");

  const int first = 880, count = 300;  // pages 0880 .. 1179
  for (int i = first; i < first + count; i++) {
    char name[32];
    std::snprintf(name, sizeof name, "pg%04d.bmp", i);
    fs::copy_file(dir / "src.bmp", dir / name);
  }
  // A short run first, so the working store is in memory before measuring.
  char warm[32];
  std::snprintf(warm, sizeof warm, "pg%04d", first + count - 5);
  ASSERT_EQ(run_tool({(dir / warm).string(), (dir / "warm").string()}).status, 0);
  const long before = resident_kb();
  o = run_tool({(dir / "pg0880").string(), (dir / "out").string()});
  const long after = resident_kb();
  ASSERT_EQ(o.status, 0);
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer holds freed memory in quarantine, so resident memory says
  // nothing here; its leak check at exit covers this build instead.
  (void)before, (void)after;
#else
  EXPECT_LT(after - before, 4096) << "resident memory grew from " << before << " to " << after << " kB";
#endif
  for (int i = first; i < first + count; i++) {
    const fs::path out = dir / ("out" + std::to_string(10000 + i).substr(1) + ".bmp");  // four digits for 1179
    ASSERT_TRUE(fs::exists(out)) << out;
    ASSERT_EQ(contents(out), expected) << out;
  }
  EXPECT_FALSE(fs::exists(dir / "out880.bmp"));
  EXPECT_EQ(o.err.find("pg1180"), std::string::npos);  // the end of the series is no error
  EXPECT_NE(o.err.find("Summary: 300 pages, 300 written, 0 failed, 0 with no stave found\n"), std::string::npos);
  fs::remove_all(dir);
}

TEST(LongSeries, FourDigitCounterGrowsPastNineThousandNineHundredNinetyNine) {
  const fs::path dir = scratch("series_width");
  stave_page();
  for (const char* n : {"p9998.bmp", "p9999.bmp", "p10000.bmp", "p10001.bmp"}) save(dir / n, 240, 160);
  Outcome o = run_tool({(dir / "p9998").string(), (dir / "r").string()});
  ASSERT_EQ(o.status, 0) << o.err;
  // Outputs take as many digits as the last counter, so that they sort.
  for (const char* n : {"r09998.bmp", "r09999.bmp", "r10000.bmp", "r10001.bmp"}) EXPECT_TRUE(fs::exists(dir / n)) << n;
  EXPECT_NE(o.err.find("Summary: 4 pages, 4 written, 0 failed"), std::string::npos) << o.err;
  fs::remove_all(dir);
}
