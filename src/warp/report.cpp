// Routing of the warp's diagnostics: the per-band record, its replay in band
// order with the page's cap, and the closing count.
#include "warp/report.hpp"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>

#include "core/diagnostics.hpp"
#include "core/fatal.hpp"

namespace stavefix {

namespace {

thread_local ReportRecord* current = nullptr;
// The text of the fatal report being written on this thread (from
// report_fatal to end_fatal_report): the message its stage ends with.
thread_local bool capturing = false;
thread_local std::string fatal_text;

/// True once the record holds as many diagnostics as a page shows: later
/// text of the band is only counted.
bool record_full(const ReportRecord& rec) {
  return !rec.fatal && rec.ends.size() >= static_cast<std::size_t>(REPORTS_SHOWN);
}

}  // namespace

/// Routes the calling thread's diagnostics (nullptr: standard error).
void record_reports(ReportRecord* rec) { current = rec; }

/// Formats into the record when there is one and it has room, else prints
/// at once when there is none.
void report(const char* fmt, ...) {
  std::va_list ap;
  va_start(ap, fmt);
  if (capturing) {
    std::va_list copy;
    va_copy(copy, ap);
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n > 0) {
      const std::size_t at = fatal_text.size();
      fatal_text.resize(at + static_cast<std::size_t>(n) + 1);
      va_copy(copy, ap);
      std::vsnprintf(fatal_text.data() + at, static_cast<std::size_t>(n) + 1, fmt, copy);
      va_end(copy);
      fatal_text.resize(at + static_cast<std::size_t>(n));
    }
  }
  if (!current) {
    vdiag(fmt, ap);
    va_end(ap);
    return;
  }
  if (record_full(*current)) {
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

/// Marks where the diagnostic ends, or counts it once the record is full.
void report_end() {
  if (!current) return;
  if (record_full(*current)) current->more++;
  else current->ends.push_back(current->text.size());
}

void report_fatal() {
  if (current) current->fatal = true;
  capturing = true;
  fatal_text.clear();
}

void end_fatal_report(int status) {
  capturing = false;
  std::string message = std::move(fatal_text);
  fatal_text = std::string();
  while (!message.empty() && message.back() == '\n') message.pop_back();
  end_run_printed(status, std::move(message));
}

/// Whole diagnostics only; what a band could not keep is counted.
void replay_reports(const ReportRecord& rec, ReportReplay& replay) {
  std::size_t from = 0;
  for (const std::size_t at : rec.ends) {
    if (replay.shown < REPORTS_SHOWN) {
      diag_text(rec.text.data() + from, at - from);
      replay.shown++;
    } else {
      replay.hidden++;
    }
    from = at;
  }
  replay.hidden += rec.more;
  diag_text(rec.text.data() + from, rec.text.size() - from);  // a fatal report
}

void finish_reports(const ReportReplay& replay) {
  if (replay.hidden > 0)
    diag("... and %ld more warp diagnostics on this page\n", replay.hidden);
}

}  // namespace stavefix
