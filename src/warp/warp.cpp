// The warp over the page in bands of source rows: the first pass (empty output,
// row facts), the limits between bands, the bands on their threads, and the
// replay of each band's log and reports in row order.
//
// A band's rows can deposit into output rows that an earlier band reaches too.
// Its limit is the last output row any earlier band can reach; operations on
// rows up to it are logged and replayed after the earlier bands, so every cell
// gets its operations in the order of a single walk. Below the limit a band
// writes alone. When a band ends the page, later bands count for nothing: their
// logs are dropped and the rows they wrote alone are emptied again.
#include "warp/warp.hpp"

#include <algorithm>
#include <atomic>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/diagnostics.hpp"
#include "core/fatal.hpp"
#include "core/parallel.hpp"
#include "warp/walk.hpp"

namespace stavefix {

namespace {

/// Number of bands for the options and the page height: one a thread, at
/// most one a row and at most 256.
int band_count(const WarpOptions& opt, int H) {
  int n = opt.threads;
  if (n <= 0) n = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(n, 1, std::min(H, 256));
}

/// Empties output rows from..H - 1 (nothing of an ended run reached them).
void empty_rows(PlaneRows zo, int from, int W, int H) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int y = std::max(from, 0); y < H; ++y) std::fill(zo[y], zo[y] + W, nan);
}

}  // namespace

/// The two passes over the bands, then the replay; see the file comment.
RunEnd warp(PlaneRows z, PlaneRows zo, PlaneRows zx, PlaneRows zy, int W, int H,
            const WarpOptions& opt) {
  if (W <= 0 || H <= 0) return RunEnd{};
  const int n = band_count(opt, H);
  std::vector<Band> bands(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    bands[k].i0 = static_cast<int>(static_cast<long long>(H) * k / n);
    bands[k].i1 = static_cast<int>(static_cast<long long>(H) * (k + 1) / n);
  }

  // First pass: each band empties its own output rows and sums up its rows,
  // one band a block on its own thread (the bands are independent here).
  std::vector<RowFacts> facts(static_cast<std::size_t>(H));
  parallel_blocks(n, 0, n, [&](int, int k0, int k1) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int k = k0; k < k1; ++k)
      for (int y = bands[k].i0; y < bands[k].i1; ++y) {
        std::fill(zo[y], zo[y] + W, nan);
        facts[y] = row_facts(zx, zy, y, W, H, n > 1);
      }
  });

  // Each band's limit: the last output row that any band before it reaches.
  int reach = -1;
  for (int k = 0; k < n; ++k) {
    Band& b = bands[k];
    b.limit = k == 0 ? -1 : reach;
    for (int i = b.i0; i < b.i1; ++i) reach = std::max(reach, last_target_row(facts.data(), i, H));
    reach = std::min(reach, H - 1);
    // Rows that may be logged, at about eight operations a pixel (four sub-cells
    // of one to four pieces each), so that the log of a bent page does not grow
    // in the walk; at most 64 rows' worth (a field that folds whole bands onto
    // each other grows it as it goes).
    int logged = 0;
    if (k > 0)
      for (int i = b.i0; i < b.i1; ++i) logged += first_target_row(facts.data(), i, H) <= b.limit;
    b.log.reserve(static_cast<std::size_t>(std::min(logged, 64)) * static_cast<std::size_t>(W) * 8);
  }

  const WarpPage pg{z, zx, zy, W, H};
  std::atomic<int> first_fatal{n};
  ReportReplay replay;
  // Band k > 0 with its reports recorded and its end kept for the replay.
  auto walk_recorded = [&](int k) {
    Band& b = bands[k];
    record_reports(&b.reports);
    try {
      walk_band(pg, zo, facts.data(), opt, b, k, first_fatal);
    } catch (RunEnd& e) {
      b.status = e.status;
      b.message = std::move(e.message);
      int f = first_fatal.load();
      while (k < f && !first_fatal.compare_exchange_weak(f, k)) {
      }
    } catch (...) {
      b.error = std::current_exception();
    }
    record_reports(nullptr);
  };
  // Bands 1..n-1 on threads of their own, joined band by band, in order, to
  // replay each band as soon as it ends.
  Helpers helpers;
  helpers.start(n, walk_recorded);
  // Joins every band thread still running (on every way out).
  auto join_all = [&] { helpers.join_all(); };
  // Band k ended the page: later bands count for nothing.
  auto end_at = [&](int k, int status, std::string message) {
    first_fatal.store(k);
    join_all();
    if (k + 1 < n) empty_rows(zo, bands[k + 1].limit + 1, W, H);
    finish_reports(replay);
    diag_flush();
    return RunEnd{status, std::move(message)};
  };

  // Band 0 records too, so that the page's cap counts every band alike.
  record_reports(&bands[0].reports);
  try {
    walk_band(pg, zo, facts.data(), opt, bands[0], 0, first_fatal);
  } catch (RunEnd& e) {
    record_reports(nullptr);
    replay_reports(bands[0].reports, replay);
    return end_at(0, e.status, std::move(e.message));
  } catch (...) {
    record_reports(nullptr);
    first_fatal.store(0);
    join_all();
    throw;
  }
  record_reports(nullptr);
  replay_reports(bands[0].reports, replay);
  for (int k = 1; k < n; ++k) {
    if (helpers.started(k)) helpers.join(k);
    else walk_recorded(k);  // no thread was had for it: its turn is now
    Band& b = bands[k];
    replay_reports(b.reports, replay);
    replay_ops(b.log, zo);
    if (b.error) {
      first_fatal.store(k);
      join_all();
      std::rethrow_exception(b.error);
    }
    if (b.status >= 0) return end_at(k, b.status, std::move(b.message));
  }
  finish_reports(replay);
  return RunEnd{};
}

}  // namespace stavefix
