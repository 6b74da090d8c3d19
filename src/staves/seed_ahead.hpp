// Seeding's work done ahead on other threads: the five-line groups of the
// seeding columns, and the tracks of the first column's candidates. Seeding
// itself stays in order on the calling thread; it takes each column's groups
// once they are found and each candidate's track once it is done, and checks
// that a track made ahead is the one it would have made in its turn (see
// track_usable), so the stave list is the same bits for any thread count.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "core/page.hpp"
#include "core/parallel.hpp"
#include "staves/staves.hpp"

namespace stavefix {

// A candidate of the first seeding column tracked before its turn, into a
// row of its own.
struct AheadTrack {
  Track t;
  Merges merges;
  int known = 0;        // accepted staves it was tracked against: rows 0..known-1
  bool failed = false;  // the tracking threw: seeding tracks the candidate itself
};

// The shared work of one page's seeding. The seeding columns (first down to
// last + 1) are cut into chunks in the order seeding visits them: the first
// column alone, then CHUNK columns at a time. Any thread claims the next
// chunk or the next first-column candidate not claimed yet; the seeding
// thread works too whenever what it needs next is still being made.
class SeedAhead {
 public:
  static constexpr int CHUNK = 16;

  // Finds the first column's groups, then starts the helper threads (none
  // for pg.threads == 1). z and the page's stave rows must stay in place
  // until finish().
  SeedAhead(Page& pg, Detection& det, PlaneRows z, int first, int last);
  // finish(), then joins the helpers.
  ~SeedAhead();
  SeedAhead(const SeedAhead&) = delete;
  SeedAhead& operator=(const SeedAhead&) = delete;

  // The groups of column x (first..last+1): count groups of five rows.
  const double* groups(int x, int* count);

  // First-column candidate k: nullptr when seeding is to track it itself
  // (k was not claimed yet, or is past those tracked ahead), else its track,
  // once done.
  const AheadTrack* track(int k);

  // Seeding has accepted staves 0..stave_count-1 for good: tracks started from now
  // on may merge with them.
  void accepted(int stave_count) { known_.store(stave_count, std::memory_order_release); }

  // No work is begun from now on, and no track made ahead is still running
  // on return (so the stave rows may grow).
  void finish();

 private:
  bool work_one();      // claims and does one chunk or track; false when none is left
  void find_chunk(int c);
  void run_track(int k);
  void helper();
  static bool claim(std::atomic<int>& next, int end, int* got);
  static void wait_for(const std::atomic<int>& flag);

  Page& pg_;
  Detection& det_;
  PlaneRows z_;
  CurveRows staves_;  // the stave rows as they are when seeding starts
  int first_, last_;
  int nchunks_ = 0, ntracks_ = 0;
  const double* first_groups_ = nullptr;  // the first column's groups
  std::unique_ptr<std::atomic<int>[]> chunk_done_, track_done_;
  std::unique_ptr<AheadTrack[]> tracks_;
  std::atomic<int> next_chunk_{1}, next_track_{0}, known_{0};
  bool finished_ = false;
  Helpers helpers_;
};

// True when a track made ahead is the one seeding would make now as
// candidate row s: it read no correction carried in from before it, and it
// never came within merging distance (5 rows) of a stave accepted after it
// started, in any column but the edges. A track that fails this is made
// again in turn.
bool track_usable(const Page& pg, const AheadTrack& a, int s);

}  // namespace stavefix
