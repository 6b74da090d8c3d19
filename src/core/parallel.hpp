// Running a range of work on several threads: the range is cut into
// contiguous blocks, one a thread, and the calling thread takes the first.
// Every stage that splits its work this way gives the same bits for any
// thread count, since each block does exactly what one thread would do there.
#pragma once

#include <exception>
#include <thread>
#include <vector>

#include "core/diagnostics.hpp"

namespace stavefix {

/// The threads a `threads` setting asks for: itself when positive, every core
/// for 0 (or below), and at least 1.
inline int thread_count(int threads) {
  if (threads > 0) return threads;
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

/// Bounds [*b, *e) of block i of n over [begin, end): sizes differ by at most
/// one, the larger blocks first.
inline void block_of(int begin, int end, int n, int i, int* b, int* e) {
  const long long len = end - begin;
  *b = begin + static_cast<int>(len * i / n);
  *e = begin + static_cast<int>(len * (i + 1) / n);
}

/// Blocks a range is cut into for `threads`: never more than the range's
/// length divided by min_block (so a small range runs on fewer threads), and
/// at least 1.
inline int block_count(int threads, int begin, int end, int min_block = 1) {
  const int len = end - begin;
  int n = thread_count(threads);
  if (min_block < 1) min_block = 1;
  if (len / min_block < n) n = len / min_block;
  return n < 1 ? 1 : n;
}

/// Jobs 1..n-1 of fn(k), each started on a thread of its own with the
/// caller's diagnostic route (a page's messages follow it); job 0 is the
/// caller's. Starting stops at the first thread that cannot be had: the jobs
/// from there on stay with the caller (started(k) false), to run in its turn.
/// Every thread has ended when the object is destroyed. The one way the
/// stages start threads.
class Helpers {
 public:
  Helpers() = default;
  ~Helpers() { join_all(); }
  Helpers(const Helpers&) = delete;
  Helpers& operator=(const Helpers&) = delete;

  // Starts the jobs (once); fn is copied to each thread.
  template <class Fn>
  void start(int n, Fn fn) {
    if (n < 2) return;
    threads_.reserve(static_cast<std::size_t>(n - 1));
    const DiagnosticRoute route = diagnostic_route();
    for (int k = 1; k < n; ++k) {
      try {
        threads_.emplace_back([fn, k, route] {
          route_diagnostics(route);
          fn(k);
        });
      } catch (...) {  // no thread to be had
        break;
      }
    }
  }

  // True when job k runs on a thread of its own.
  bool started(int k) const { return k >= 1 && k <= static_cast<int>(threads_.size()); }

  // Returns once job k has ended, when it runs on a thread of its own.
  void join(int k) {
    if (!started(k)) return;
    std::thread& t = threads_[static_cast<std::size_t>(k - 1)];
    if (t.joinable()) t.join();
  }

  void join_all() {
    for (std::thread& t : threads_)
      if (t.joinable()) t.join();
  }

 private:
  std::vector<std::thread> threads_;
};

/// Calls fn(block, begin, end) for each of block_count(...) contiguous blocks
/// of [begin, end); block 0 runs on the calling thread, the others on
/// Helpers' threads (or on the calling thread when none can be started), and
/// all have ended on return.
/// Notes: what a block throws (a stage's end_run, bad_alloc) is caught on
/// its thread and thrown again on the calling thread once every block has
/// ended, the first block's first: a stage fails the same way on any thread
/// count, and nothing leaves a helper thread (which would end the process).
template <class Fn>
void parallel_blocks(int threads, int begin, int end, Fn&& fn, int min_block = 1) {
  if (end <= begin) return;
  const int n = block_count(threads, begin, end, min_block);
  if (n == 1) {
    fn(0, begin, end);
    return;
  }
  std::vector<std::exception_ptr> failed(static_cast<std::size_t>(n));
  auto block = [&fn, &failed, begin, end, n](int i) {
    int b, e;
    block_of(begin, end, n, i, &b, &e);
    try {
      fn(i, b, e);
    } catch (...) {
      failed[static_cast<std::size_t>(i)] = std::current_exception();
    }
  };
  {
    Helpers helpers;
    helpers.start(n, block);
    for (int i = 0; i < n; ++i)
      if (!helpers.started(i)) block(i);
    helpers.join_all();
  }
  for (const std::exception_ptr& f : failed)
    if (f) std::rethrow_exception(f);
}

/// Calls fn(begin, end) on contiguous blocks of [begin, end), as parallel_blocks.
template <class Fn>
void parallel_for(int threads, int begin, int end, Fn&& fn, int min_block = 1) {
  parallel_blocks(
      threads, begin, end, [&fn](int, int b, int e) { fn(b, e); }, min_block);
}

}  // namespace stavefix
