// Where the warp's diagnostics go. On the thread that walks the first band of
// rows they go straight to standard error and pause there; a band walked on
// another thread keeps them, in order, until the bands before it are done.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace stavefix {

// The diagnostics of one band: their text, and the text lengths at which a
// pause came.
struct ReportRecord {
  std::string text;
  std::vector<std::size_t> pauses;
};

/// Sends the calling thread's diagnostics into rec; nullptr sends them
/// straight to standard error again.
void record_reports(ReportRecord* rec);

/// Writes a diagnostic, printf-style, to where the calling thread's go.
[[gnu::format(printf, 1, 2)]] void report(const char* fmt, ...);

/// The operator pause after a diagnostic (recorded, or waited for at once).
void report_pause();

/// Writes a band's recorded text to standard error, pausing where it paused.
void replay_reports(const ReportRecord& rec);

}  // namespace stavefix
