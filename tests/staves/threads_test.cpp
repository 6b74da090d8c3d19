// Detection gives the same stave list, bit for bit, on 1, 2, 3 and 8
// threads: a generated page, and hand-drawn pages for the edges of the work
// done ahead of seeding (no stave at all, seeding ended by rejected
// candidates, more first-column staves than the stave rows hold, a page
// narrower than the threads, a candidate that merges with a stave accepted
// while it was being tracked, one that reads the correction carried in).
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "draw.hpp"
#include "core/fatal.hpp"
#include "pipeline/convert.hpp"
#include "staves/scale.hpp"
#include "pagegen/pagegen.hpp"

namespace {

using namespace testdraw;
namespace gen = stavefix::pagegen;

// Everything detection leaves: the report, the counts and extremes, and the
// rows of every stave, as bytes.
struct Detected {
  std::string report;
  int stave_count = 0, nrejected = 0;
  std::vector<unsigned char> bytes;
};

void append(std::vector<unsigned char>& to, const void* p, std::size_t n) {
  const unsigned char* b = static_cast<const unsigned char*>(p);
  to.insert(to.end(), b, b + n);
}

// One detection of the page in pg.z on `threads` threads, from a fresh run.
Detected detect_on(int threads) {
  Detected d;
  fresh_run();
  pg.threads = threads;
  d.report = detect();
  pg.threads = 0;
  d.stave_count = pg.stave_count;
  d.nrejected = det.nrejected;
  const int W = pg.W;
  for (int s = 0; s < pg.stave_count; ++s) {
    append(d.bytes, pg.measured_centre[s], sizeof(double) * W);
    append(d.bytes, pg.smooth_centre[s], sizeof(double) * W);
    const int v[4] = {pg.ord[s], pg.xl[s], pg.xr[s], pg.nfull[s]};
    append(d.bytes, v, sizeof v);
    append(d.bytes, &pg.spacing[s], sizeof(double));
  }
  const int ends[4] = {pg.xlmin, pg.xlmax, pg.xrmin, pg.xrmax};
  append(d.bytes, ends, sizeof ends);
  append(d.bytes, &det.corr, sizeof(double));
  return d;
}

// A page drawn into pg, and what its one-thread detection must show.
struct DrawnCase {
  const char* what;
  std::function<void()> draw;
  int staves;    // -1: not checked
  int rejected;  // -1: not checked
};

// A bent generated page, as the reader and the grey conversion leave it.
void generated_page() {
  gen::PageParams p;
  p.width = 1240, p.height = 1754, p.staves = 10, p.spacing = 12, p.thickness = 2;
  p.curl = 18, p.skew_deg = 0.8, p.noise = 6, p.gaps = true, p.seed = 5;
  const gen::Page page = gen::make_page(p);
  clear(page.width, page.height);
  gen::page_to_image(page, pg.image);
  image_to_grey(pg, pg.threads);
}

// A bent page of big staves (lines 7 rows thick, 40 apart), found on a plane
// brought to a standard scale and set again on the page's own lines.
void big_staves_page() {
  gen::PageParams p;
  p.width = 1600, p.height = 2200, p.staves = 4, p.spacing = 40, p.thickness = 7;
  p.curl = 15, p.blur = 0.7, p.seed = 8;
  const gen::Page page = gen::make_page(p);
  clear(page.width, page.height);
  gen::page_to_image(page, pg.image);
  image_to_grey(pg, pg.threads);
}

// A level page of running scales under beams at 150 dpi: the check against
// the staves' own lines fits some curves again.
void beamed_page() {
  gen::PageParams p;
  p.width = 1240, p.height = 1754, p.staves = 12, p.spacing = 12, p.thickness = 1.5;
  p.beam_runs = true, p.blur = 0.6, p.seed = 31;
  const gen::Page page = gen::make_page(p);
  clear(page.width, page.height);
  gen::page_to_image(page, pg.image);
  image_to_grey(pg, pg.threads);
}

// Short five-line pieces everywhere, the first seeding column included:
// every piece is rejected, and seeding ends at REJECTED_MAX of them.
void texture_page() {
  const int W = 1600, H = 2400;
  clear(W, H);
  for (int x0 = 170; x0 < W - 60; x0 += 200)  // 1370..1430 holds the first column, 1400
    for (int c = 40; c + 20 < H; c += 50) even_stave(c, 8, x0, x0 + 60);
}

// 40 full-width staves: all are seeded in the first column, more than the
// stave rows hold at first, so the rows grow while seeding runs.
void many_staves_page() {
  clear(400, 40 + 50 * 40);
  for (int i = 0; i < 40; ++i) even_stave(40 + 50 * i, 8, 0, 399);
}

// A stave 8 columns wide: fewer seeding columns than threads.
void narrow_page() {
  clear(8, 120);
  even_stave(60, 8, 0, 7);
}

// A level stave low on the page and, above it, a stave that is level right
// of the first seeding column and runs down into the first one further left:
// the lower stave is accepted first, and the upper one merges with it.
void merging_page() {
  const int W = 1200, H = 500;
  clear(W, H);
  even_stave(400, 8, 0, W - 1);
  const int first = 7 * W / 8;
  for (int x = 0; x < W; ++x) {
    const int c = x >= first ? 200 : std::min(400, 200 + (first - x) / 3);
    for (int k = -2; k <= 2; ++k) pg.z[c + 8 * k][x] = 255.0f;
  }
}

// A lower stave whose lines shift by a varying fraction of a row from column
// to column (so the correction it leaves is not 0), and above it a stave of
// which only the middle line stays thin right of the first seeding column
// (the others turn into bands too thick to be lines): the upper candidate's
// first column right of its seed measures one line, which reads the
// correction the lower one left.
void carried_correction_page() {
  const int W = 600, H = 400;
  clear(W, H);
  const int first = 7 * W / 8;
  for (int x = 0; x < W; ++x) {
    for (int k = -2; k <= 2; ++k) {
      pg.z[300 + 10 * k][x] = 255.0f;
      pg.z[301 + 10 * k][x] = static_cast<float>((x * 37) % 61);
      const int y = 120 + 10 * k;
      if (x <= first || x > first + 10 || k == 0) {
        pg.z[y][x] = 255.0f;
        if (x > first && x <= first + 10) pg.z[y + 1][x] = 255.0f;  // half a row lower: clamped
      } else {
        for (int r = y - 3; r <= y + 3; ++r) pg.z[r][x] = 255.0f;
      }
    }
  }
}

TEST(DetectThreads, SameStavesOnAnyThreadCount) {
  const DrawnCase cases[] = {
      {"generated bent page", generated_page, 10, -1},
      {"big staves at a standard scale", big_staves_page, 4, -1},
      {"running scales under beams", beamed_page, 12, -1},
      {"no stave", [] { clear(900, 700); }, 0, 0},
      {"texture: seeding ends on rejected candidates", texture_page, 0, REJECTED_MAX},
      {"40 staves in the first column", many_staves_page, 40, 0},
      {"narrower than the threads", narrow_page, 1, 0},
      {"merge with a stave accepted meanwhile", merging_page, 1, -1},
      {"correction carried in from the candidate before", carried_correction_page, -1, -1},
  };
  for (const DrawnCase& c : cases) {
    SCOPED_TRACE(c.what);
    c.draw();
    const Detected one = detect_on(1);
    if (c.staves >= 0) {
      EXPECT_EQ(one.stave_count, c.staves) << one.report;
    }
    if (c.rejected >= 0) {
      EXPECT_EQ(one.nrejected, c.rejected);
    }
    for (int threads : {2, 3, 8}) {
      SCOPED_TRACE(testing::Message() << threads << " threads");
      const Detected many = detect_on(threads);
      EXPECT_EQ(many.report, one.report);
      EXPECT_EQ(many.stave_count, one.stave_count);
      EXPECT_EQ(many.nrejected, one.nrejected);
      EXPECT_TRUE(many.bytes == one.bytes);
    }
  }
}

// A stave's fit that fails on a helper thread (its centres lost, so its
// least-squares system is singular) fails the stage with the status it fails
// with on one thread, instead of ending the process; the record then detects
// the next page as a fresh one does.
TEST(DetectionThreads, AFitThatFailsOnAHelperThreadFailsTheStage) {
  for (int threads : {1, 2}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    clear(800, 400);
    even_stave(100, 10, 20, 779);
    even_stave(260, 10, 20, 779);
    const Detected fresh = detect_on(1);
    ASSERT_EQ(fresh.stave_count, 2) << fresh.report;
    // The lower stave (the second block's on two threads) loses its centres.
    const int lower = pg.ord[1];
    for (int x = 0; x < pg.W; ++x) pg.measured_centre[lower][x] = std::nan("");
    pg.threads = threads;
    testing::internal::CaptureStderr();
    const int status = stage_status([] { refine_centres(pg, pg.z, 1.0, 1.0); }).status;
    const std::string err = testing::internal::GetCapturedStderr();
    pg.threads = 0;
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find("No inverse matrix"), std::string::npos) << err;
    const Detected next = detect_on(threads);
    EXPECT_EQ(next.report, fresh.report);
    EXPECT_TRUE(next.bytes == fresh.bytes);
  }
}

}  // namespace
