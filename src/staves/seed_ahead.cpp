// Seeding's work done ahead on other threads (see seed_ahead.hpp).
#include "staves/seed_ahead.hpp"

#include <algorithm>
#include <cmath>

#include "core/parallel.hpp"
#include "staves/column_groups.hpp"

namespace stavefix {

/// The first column's chunk is found here, before any helper starts, so its
/// groups (the seeds of the tracks made ahead) never change while helpers
/// read them. Tracks are made ahead only on several threads, and only for
/// as many candidates as the stave rows hold without growing while seeding
/// judges them (a candidate row s grows them from s + 2 > stave_rows), so
/// no track made ahead reads a stave row that moves.
SeedAhead::SeedAhead(Page& pg, Detection& det, PlaneRows z, int first, int last)
    : pg_(pg), det_(det), z_(z), staves_(pg.measured_centre), first_(first), last_(last) {
  const int columns = first - last;
  if (columns <= 0) return;
  nchunks_ = 1 + (columns - 1 + CHUNK - 1) / CHUNK;
  const std::size_t W = static_cast<std::size_t>(pg.W);
  if (det.group_first.size() < W) {
    det.group_first.resize(W);
    det.group_count.resize(W);
  }
  if (det.group_lines.size() < static_cast<std::size_t>(nchunks_)) det.group_lines.resize(nchunks_);
  chunk_done_ = std::make_unique<std::atomic<int>[]>(nchunks_);
  find_chunk(0);
  first_groups_ = det.group_lines[0].data();

  const int threads = thread_count(pg.threads);
  if (threads > 1) ntracks_ = std::max(0, std::min(det.group_count[first], pg.stave_rows - 2));
  if (ntracks_ > 0) {
    if (det.ahead_rows.size() < ntracks_ * W) det.ahead_rows.resize(ntracks_ * W);
    track_done_ = std::make_unique<std::atomic<int>[]>(ntracks_);
    tracks_ = std::make_unique<AheadTrack[]>(ntracks_);
  }
  // Seeding itself is job 0; work no helper could be started for is left to it.
  const int helpers = std::min(threads - 1, nchunks_ - 1 + ntracks_);
  helpers_.start(helpers + 1, [this](int) { helper(); });
}

SeedAhead::~SeedAhead() {
  finish();
  helpers_.join_all();
}

/// groups: chunk 0 is the first column, chunk c >= 1 the CHUNK columns from
/// first - 1 - (c - 1) * CHUNK leftward.
const double* SeedAhead::groups(int x, int* count) {
  const int c = x == first_ ? 0 : 1 + (first_ - 1 - x) / CHUNK;
  while (chunk_done_[c].load(std::memory_order_acquire) == 0) {
    if (!work_one()) wait_for(chunk_done_[c]);
  }
  if (chunk_done_[c].load(std::memory_order_acquire) == 2) find_chunk(c);  // a helper failed it
  *count = det_.group_count[x];
  return det_.group_lines[c].data() + 5 * static_cast<std::size_t>(det_.group_first[x]);
}

/// track: claims k for seeding when no thread has taken it yet.
const AheadTrack* SeedAhead::track(int k) {
  if (k >= ntracks_) return nullptr;
  int v = k;
  if (next_track_.compare_exchange_strong(v, k + 1, std::memory_order_acq_rel)) {
    track_done_[k].store(1, std::memory_order_release);  // nothing for finish to wait for
    return nullptr;
  }
  while (track_done_[k].load(std::memory_order_acquire) == 0) {
    if (!work_one()) wait_for(track_done_[k]);
  }
  return &tracks_[k];
}

/// finish: the claim counters are set to their ends, so nothing more can be
/// claimed; the tracks claimed before are waited for.
void SeedAhead::finish() {
  if (finished_) return;
  finished_ = true;
  const int claimed = next_track_.exchange(ntracks_, std::memory_order_acq_rel);
  next_chunk_.exchange(nchunks_, std::memory_order_acq_rel);
  for (int k = 0; k < claimed && k < ntracks_; ++k) wait_for(track_done_[k]);
}

/// claim: the next index of [next, end) as got, or false when all are taken.
bool SeedAhead::claim(std::atomic<int>& next, int end, int* got) {
  int v = next.load(std::memory_order_relaxed);
  while (v < end) {
    if (next.compare_exchange_weak(v, v + 1, std::memory_order_acq_rel)) {
      *got = v;
      return true;
    }
  }
  return false;
}

/// wait_for: blocks until flag is set (no spinning: the cores are shared).
void SeedAhead::wait_for(const std::atomic<int>& flag) {
  while (flag.load(std::memory_order_acquire) == 0) flag.wait(0, std::memory_order_acquire);
}

/// work_one: first-column tracks before chunks, since seeding needs them first.
bool SeedAhead::work_one() {
  int i;
  if (claim(next_track_, ntracks_, &i)) {
    run_track(i);
    return true;
  }
  if (claim(next_chunk_, nchunks_, &i)) {
    find_chunk(i);
    return true;
  }
  return false;
}

/// helper: works until nothing is left to claim. A chunk that fails here
/// (memory) is left unmarked for seeding, which then finds it itself.
void SeedAhead::helper() {
  for (;;) {
    int i;
    if (claim(next_track_, ntracks_, &i)) {
      run_track(i);
      continue;
    }
    if (!claim(next_chunk_, nchunks_, &i)) return;
    try {
      find_chunk(i);
    } catch (...) {
      chunk_done_[i].store(2, std::memory_order_release);  // found by no one: see groups
      chunk_done_[i].notify_all();
    }
  }
}

/// find_chunk: each column's groups appended to the chunk's own list; the
/// chunk is marked found once all its columns are.
void SeedAhead::find_chunk(int c) {
  std::vector<double>& out = det_.group_lines[c];
  out.clear();
  const int hi = c == 0 ? first_ : first_ - 1 - (c - 1) * CHUNK;
  const int lo = c == 0 ? first_ : std::max(last_ + 1, hi - CHUNK + 1);
  for (int x = hi; x >= lo; --x) {
    det_.group_first[x] = static_cast<int>(out.size() / 5);
    det_.group_count[x] = column_groups(z_, x, pg_.H, out);
  }
  chunk_done_[c].store(1, std::memory_order_release);
  chunk_done_[c].notify_all();
}

/// run_track: against the staves accepted so far, with no carried correction
/// (track_usable refuses the track if it read one).
void SeedAhead::run_track(int k) {
  AheadTrack& a = tracks_[k];
  a.known = known_.load(std::memory_order_acquire);
  const stave_seed sd = seed_of(first_groups_ + 5 * static_cast<std::size_t>(k), first_);
  a.t = Track{};
  a.t.row = det_.ahead_rows.data() + static_cast<std::size_t>(k) * pg_.W;
  a.t.staves = staves_;
  a.t.nstaves = a.known;
  a.t.row[first_] = sd.centre;
  try {
    a.merges = track_curve(z_, pg_.W, pg_.H, sd, a.t);
    a.failed = false;
  } catch (...) {
    a.failed = true;
  }
  track_done_[k].store(1, std::memory_order_release);
  track_done_[k].notify_all();
}

/// track_usable: a track runs exactly as seeding's own would as long as its
/// merge tests come out the same; they can differ only by the staves
/// accepted after it started (rows a.known..s-1), which it did not test.
/// Those are tested here in every column it could have tested them in.
bool track_usable(const Page& pg, const AheadTrack& a, int s) {
  if (a.failed || a.t.corr_read) return false;
  for (int j = a.known; j < s; ++j) {
    const double* other = pg.measured_centre[j];
    for (int x = 1; x + 1 < pg.W; ++x) {
      if (std::fabs(a.t.row[x] - other[x]) < 5) return false;
    }
  }
  return true;
}

}  // namespace stavefix
