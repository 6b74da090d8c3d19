// Routing of the warp's diagnostics: straight output, the per-thread record of
// a band walked on another thread, and the replay of such a record in order.
#include "warp/report.hpp"

#include <cstdarg>
#include <cstdio>

#include "warp/pause.hpp"

namespace stavefix {

namespace {

thread_local ReportRecord* current = nullptr;

}  // namespace

/// Routes the calling thread's diagnostics (nullptr: standard error).
void record_reports(ReportRecord* rec) { current = rec; }

/// Formats into the record when there is one, else prints at once.
void report(const char* fmt, ...) {
  std::va_list ap;
  va_start(ap, fmt);
  if (!current) {
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
    return;
  }
  std::va_list again;
  va_copy(again, ap);
  const int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  if (n > 0) {
    const std::size_t at = current->text.size();
    current->text.resize(at + static_cast<std::size_t>(n) + 1);
    std::vsnprintf(current->text.data() + at, static_cast<std::size_t>(n) + 1, fmt, again);
    current->text.resize(at + static_cast<std::size_t>(n));
  }
  va_end(again);
}

/// Records the pause's place in the text, or waits for a key now.
void report_pause() {
  if (current) current->pauses.push_back(current->text.size());
  else wait_for_key();
}

/// Prints the text piece by piece with a pause at each recorded place.
void replay_reports(const ReportRecord& rec) {
  std::size_t from = 0;
  for (const std::size_t at : rec.pauses) {
    std::fwrite(rec.text.data() + from, 1, at - from, stderr);
    from = at;
    wait_for_key();
  }
  std::fwrite(rec.text.data() + from, 1, rec.text.size() - from, stderr);
}

}  // namespace stavefix
