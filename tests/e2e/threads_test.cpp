// Every threaded stage gives the same bits on 2, 3 and 8 threads as on one:
// generated pages (plain, photo-like, faint, gapped, 1- and 24-bit files)
// go through the reader and each stage in turn, and every plane, stave row
// and output byte is compared with the one-thread run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bmp/bmp.hpp"
#include "core/page.hpp"
#include "pipeline/convert.hpp"
#include "field/field.hpp"
#include "pagegen/pagegen.hpp"
#include "staves/staves.hpp"
#include "warp/warp.hpp"

using namespace stavefix;

namespace {

// What each stage left behind, as bytes.
struct StageBytes {
  // Each vector holds a stage's result as raw bytes, so comparisons are bit for bit: NaNs with the
  // same bits match, while 0 and -0 do not.
  std::vector<unsigned char> read, grey, flat, staves, field, out;
  std::string report;
  int stave_count = 0;
};

void append(std::vector<unsigned char>& to, const void* p, std::size_t n) {
  const unsigned char* b = static_cast<const unsigned char*>(p);
  to.insert(to.end(), b, b + n);
}

// Copies only the first W floats of each row, so anything stored past column W is never compared.
void planes(std::vector<unsigned char>& to, PlaneRows z, int W, int H) {
  for (int y = 0; y < H; ++y) append(to, z[y], sizeof(float) * W);
}

// Each pixel takes channels bytes, so the copy covers 1-, 3- or other-channel buffers alike.
void pixels(std::vector<unsigned char>& to, PixelRows p, int W, int H) {
  for (int y = 0; y < H; ++y) append(to, p[y], static_cast<std::size_t>(p.channels) * W);
}

// Runs the stages of one page on `threads` threads, as straighten_page does.
StageBytes run_stages(const std::string& path, int threads) {
  StageBytes r;
  Page pg;
  pg.threads = threads;
  // Everything the stages print, from the read to the output, is kept in report and must match the
  // one-thread run exactly.
  testing::internal::CaptureStderr();
  int W = 0, H = 0;
  EXPECT_GE(read_bmp(path.c_str(), pg, &W, &H, 0), 0);
  EXPECT_TRUE(size_planes(pg, W, H));
  pixels(r.read, pg.image, W, H);
  image_to_grey(pg, pg.threads);
  planes(r.grey, pg.z, W, H);
  flatten_paper(pg, pg.zo, pg.threads);
  planes(r.flat, pg.zo, W, H);
  Detection det;
  EXPECT_EQ(detect_staves(pg, det, pg.zo).status, 0);
  r.stave_count = pg.stave_count;
  // The measured and smoothed centres of each stave go in stave order, W doubles each; ord follows
  // after all of them.
  for (int s = 0; s < pg.stave_count; ++s) {
    append(r.staves, pg.measured_centre[s], sizeof(double) * W);
    append(r.staves, pg.smooth_centre[s], sizeof(double) * W);
  }
  append(r.staves, pg.ord.data(), sizeof(int) * pg.stave_count);
  // stave_range overwrites lo and hi; with no staves it leaves lo greater than hi.
  int lo = 0, hi = -1;
  stave_range(pg, pg.W, &lo, &hi);
  EXPECT_EQ(fill_stave_gaps(pg, pg.W, lo, hi).status, 0);
  build_zy(pg, pg, pg.threads, lo, hi);
  planes(r.field, pg.zy, W, H);
  EXPECT_EQ(warp(pg.z, pg.zo, pg.zx, pg.zy, W, H).status, 0);
  grey_to_image(pg, pg.threads);
  pixels(r.out, pg.image, W, H);
  r.report = testing::internal::GetCapturedStderr();
  return r;
}

struct ThreadCase {
  const char* name;
  int bits;
  void (*set)(pagegen::PageParams&);
};

// The 8-, 24- and 1-bit files take the reader through different pixel depths before the same
// stages.
const ThreadCase thread_cases[] = {
    {"bent_noisy", 8, [](pagegen::PageParams& p) { p.curl = 18, p.skew_deg = 0.8, p.noise = 4; }},
    {"photo", 8, [](pagegen::PageParams& p) { pagegen::photo_preset(p); }},
    {"faint_ink_stretched", 8, [](pagegen::PageParams& p) { p.ink = 120, p.paper = 230, p.curl = 12; }},
    {"gaps_and_braces_24bit", 24,
     [](pagegen::PageParams& p) { p.gaps = true, p.braces = true, p.curl = 10, p.seed = 3; }},
    {"one_bit", 1, [](pagegen::PageParams& p) { p.curl = 8, p.skew_deg = 0.5, p.seed = 9; }},
};

class SameOnAnyThreads : public testing::TestWithParam<ThreadCase> {};

TEST_P(SameOnAnyThreads, EveryStageBitForBit) {
  const ThreadCase& c = GetParam();
  pagegen::PageParams p;
  // Shared page settings; each case's set then overrides some of them, including seed for two
  // cases.
  p.width = 1240, p.height = 1754, p.staves = 8, p.spacing = 12, p.thickness = 2, p.seed = 31;
  c.set(p);
  ASSERT_EQ(pagegen::check_params(p), "");
  // The pid and case name keep parallel test processes from writing the same file.
  const std::string path = testing::TempDir() + "threads_" + std::to_string(::getpid()) + "_" + c.name + ".bmp";
  ASSERT_TRUE(pagegen::write_page_bmp(pagegen::make_page(p), path, c.bits));
  const StageBytes one = run_stages(path, 1);
  // Without staves, the stave and field comparisons would pass with nothing in them.
  ASSERT_GT(one.stave_count, 0) << one.report;
  // 1754 rows are not a multiple of 3 or of 8, so those counts split the rows unevenly.
  for (int threads : {2, 3, 8}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    const StageBytes many = run_stages(path, threads);
    // EXPECT_TRUE on == avoids gtest printing whole multi-megabyte vectors when they differ.
    EXPECT_TRUE(many.read == one.read);
    EXPECT_TRUE(many.grey == one.grey);
    EXPECT_TRUE(many.flat == one.flat);
    EXPECT_EQ(many.stave_count, one.stave_count);
    EXPECT_TRUE(many.staves == one.staves);
    EXPECT_TRUE(many.field == one.field);
    EXPECT_TRUE(many.out == one.out);
    EXPECT_EQ(many.report, one.report);
  }
  std::remove(path.c_str());
}

// Test names come from the case names, so each must be unique and a valid identifier.
INSTANTIATE_TEST_SUITE_P(Pages, SameOnAnyThreads, testing::ValuesIn(thread_cases),
                         [](const testing::TestParamInfo<ThreadCase>& i) { return std::string(i.param.name); });

}  // namespace
