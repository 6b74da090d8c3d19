// Tests of the thread helper: every index of a range is visited exactly once,
// in contiguous blocks that follow one another, on as many threads as asked
// (never more than the range allows), and 0 means every core; the helper
// threads run each job once, off the calling thread, with the caller's route
// for messages.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/diagnostics.hpp"
#include "core/fatal.hpp"
#include "core/parallel.hpp"

namespace {

using stavefix::block_count;
using stavefix::DiagnosticRoute;
using stavefix::DiagnosticScope;
using stavefix::Helpers;
using stavefix::parallel_blocks;
using stavefix::parallel_for;
using stavefix::thread_count;

struct SplitCase {
  int threads, begin, end, min_block;
  int blocks;  // blocks the range is cut into
};

const SplitCase split_cases[] = {
    {1, 0, 100, 1, 1},    {2, 0, 100, 1, 2},   {3, 0, 100, 1, 3},   {8, 0, 100, 1, 8},
    {8, 5, 9, 1, 4},      {8, 0, 100, 16, 6},  {3, -7, 50, 1, 3},   {8, 0, 1, 1, 1},
    {2, 0, 3, 16, 1},     {7, 10, 17, 1, 7},
};

class Split : public testing::TestWithParam<SplitCase> {};

TEST_P(Split, EveryIndexOnceInContiguousBlocks) {
  const SplitCase c = GetParam();
  EXPECT_EQ(block_count(c.threads, c.begin, c.end, c.min_block), c.blocks);
  std::vector<std::atomic<int>> visits(static_cast<std::size_t>(c.end - c.begin));
  std::vector<int> first(static_cast<std::size_t>(c.blocks), -1), last(first.size(), -1);
  std::mutex m;
  std::set<std::thread::id> ids;
  parallel_blocks(
      c.threads, c.begin, c.end,
      [&](int block, int b, int e) {
        ASSERT_GE(block, 0);
        ASSERT_LT(block, c.blocks);
        first[block] = b;
        last[block] = e;
        for (int i = b; i < e; ++i) ++visits[i - c.begin];
        std::lock_guard<std::mutex> lock(m);
        ids.insert(std::this_thread::get_id());
      },
      c.min_block);
  for (const auto& v : visits) EXPECT_EQ(v.load(), 1);
  EXPECT_EQ(first[0], c.begin);
  EXPECT_EQ(last[c.blocks - 1], c.end);
  for (int i = 1; i < c.blocks; ++i) EXPECT_EQ(first[i], last[i - 1]) << "block " << i;
  for (int i = 1; i < c.blocks; ++i)
    EXPECT_LE(std::abs((last[i] - first[i]) - (last[0] - first[0])), 1) << "block " << i;
  EXPECT_EQ(static_cast<int>(ids.size()), c.blocks);  // one thread a block
  EXPECT_EQ(ids.count(std::this_thread::get_id()), 1u);  // the caller takes a block
}

INSTANTIATE_TEST_SUITE_P(Ranges, Split, testing::ValuesIn(split_cases));

TEST(Threads, ZeroMeansEveryCoreAndAnEmptyRangeRunsNothing) {
  const unsigned cores = std::thread::hardware_concurrency();
  EXPECT_EQ(thread_count(0), cores == 0 ? 1 : static_cast<int>(cores));
  EXPECT_EQ(thread_count(5), 5);
  int calls = 0;
  parallel_for(4, 3, 3, [&](int, int) { ++calls; });
  parallel_for(4, 9, 2, [&](int, int) { ++calls; });
  EXPECT_EQ(calls, 0);
  // One thread: the calling thread alone, with the whole range.
  std::thread::id who;
  int b = -1, e = -1;
  parallel_for(1, 2, 40, [&](int x0, int x1) {
    who = std::this_thread::get_id();
    b = x0;
    e = x1;
  });
  EXPECT_EQ(who, std::this_thread::get_id());
  EXPECT_EQ(b, 2);
  EXPECT_EQ(e, 40);
}

// Messages collected from any thread.
struct Collected {
  std::mutex m;
  std::string text;
  static void write(void* self, const char* t, std::size_t n) {
    Collected* c = static_cast<Collected*>(self);
    const std::lock_guard<std::mutex> hold(c->m);
    c->text.append(t, n);
  }
};

TEST(Helpers, EachJobOnceOnItsOwnThreadWithTheCallersRoute) {
  for (int n : {0, 1, 2, 5}) {
    Collected got;
    const DiagnosticScope scope(DiagnosticRoute{&Collected::write, &got});
    const std::size_t jobs = static_cast<std::size_t>(n > 0 ? n : 0);
    std::vector<std::atomic<int>> runs(jobs);
    std::vector<std::thread::id> ids(jobs);
    {
      Helpers h;
      h.start(n, [&](int k) {
        ++runs[k];
        ids[k] = std::this_thread::get_id();
        stavefix::diag("job %d;", k);
      });
      EXPECT_FALSE(h.started(0)) << n;  // job 0 is the caller's
      EXPECT_FALSE(h.started(n)) << n;
      for (int k = 1; k < n; ++k) {
        EXPECT_TRUE(h.started(k)) << n;
        h.join(k);
        EXPECT_EQ(runs[k].load(), 1) << "job " << k << " of " << n;  // done once join returns
        EXPECT_NE(ids[k], std::this_thread::get_id());
      }
    }
    if (n > 0) {
      EXPECT_EQ(runs[0].load(), 0);
    }
    for (int k = 1; k < n; ++k)
      EXPECT_NE(got.text.find("job " + std::to_string(k) + ";"), std::string::npos) << got.text;
    EXPECT_EQ(got.text.size(), static_cast<std::size_t>(n > 1 ? 6 * (n - 1) : 0)) << got.text;
  }
}

// What a block throws reaches the caller once every block has ended, on any
// thread count: a stage's end (its status through stage_status) and
// bad_alloc alike; when several blocks fail, the first block's failure is
// the one thrown, as on one thread, where the range fails at its first.
TEST(Failures, ABlocksFailureReachesTheCallerOnAnyThreadCount) {
  struct Case {
    std::set<int> ending;  // indices whose body ends the stage with status 10 + index
    int status;            // what stage_status returns
    const char* message;   // and the message it comes back with
  };
  const Case cases[] = {{{}, 0, ""}, {{90}, 100, "index 90 ends"}, {{10, 90}, 20, "index 10 ends"},
                        {{0, 50, 99}, 10, "index 0 ends"}};
  for (const Case& c : cases)
    for (int threads : {1, 2, 3, 8}) {
      SCOPED_TRACE(threads);
      std::vector<std::atomic<int>> seen(100);
      std::mutex lock;
      std::string printed;  // what the blocks printed, through the caller's route
      auto keep = [](void* self, const char* text, std::size_t n) {
        auto* p = static_cast<std::pair<std::mutex*, std::string*>*>(self);
        const std::lock_guard<std::mutex> hold(*p->first);
        p->second->append(text, n);
      };
      std::pair<std::mutex*, std::string*> sink{&lock, &printed};
      const stavefix::DiagnosticScope scope({keep, &sink});
      const stavefix::RunEnd end = stavefix::stage_status([&] {
        parallel_for(threads, 0, 100, [&](int b, int e) {
          for (int i = b; i < e; ++i) {
            ++seen[i];
            if (c.ending.count(i)) stavefix::end_run(10 + i, "index " + std::to_string(i) + " ends");
          }
        });
      });
      EXPECT_EQ(end.status, c.status);
      // The message comes back from whichever thread ran the block, and is
      // the one printed (a helper's block prints on the caller's route).
      EXPECT_EQ(end.message, c.message);
      if (*c.message) {
        EXPECT_NE(printed.find(std::string(c.message) + "\n"), std::string::npos) << printed;
      }
      // Blocks before the first failing index ran whole.
      const int first = c.ending.empty() ? 100 : *c.ending.begin();
      for (int i = 0; i < first; ++i) EXPECT_EQ(seen[i].load(), 1) << i;
    }
  // Index 40 lies in a helper's block on 2 and 4 threads, the caller's on 1.
  for (int threads : {1, 2, 4})
    EXPECT_THROW(parallel_for(threads, 0, 64,
                              [](int b, int e) {
                                if (b <= 40 && 40 < e) throw std::bad_alloc();
                              }),
                 std::bad_alloc)
        << threads;
}

}  // namespace
