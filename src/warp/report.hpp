// Where the warp's diagnostics go. Every band of rows keeps its own, in
// order, and the warp prints them band after band: the same text for any
// thread count. A page prints at most REPORTS_SHOWN of them, then one line
// counting the rest, so that a page whose field folds cannot flood the
// terminal; nothing ever waits for a key.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace stavefix {

// Diagnostics a page prints in full.
constexpr int REPORTS_SHOWN = 3;

// The diagnostics of one band: the text of its first REPORTS_SHOWN, where
// each ends in the text, and how many more there were.
struct ReportRecord {
  std::string text;
  std::vector<std::size_t> ends;
  long more = 0;
  bool fatal = false;  // a fatal report is being written: kept whatever the cap
};

/// Sends the calling thread's diagnostics into rec; nullptr sends them
/// straight to standard error again.
void record_reports(ReportRecord* rec);

/// Writes a piece of a diagnostic, printf-style, to where the calling
/// thread's go; dropped once its band has kept REPORTS_SHOWN.
[[gnu::format(printf, 1, 2)]] void report(const char* fmt, ...);

/// Ends the diagnostic being written.
void report_end();

/// Starts a report that ends the run: it is printed in full even past the
/// cap, since it says why the page failed.
void report_fatal();

/// Ends the stage with status and the fatal report's text since
/// report_fatal as its message (printed already, in band order).
[[noreturn]] void end_fatal_report(int status);

// The page's diagnostics printed in band order: `shown` counts those printed
// so far (at most REPORTS_SHOWN), `hidden` those left out.
struct ReportReplay {
  int shown = 0;
  long hidden = 0;
};

/// Prints the band's diagnostics while the page has shown fewer than
/// REPORTS_SHOWN, and counts the others; a fatal report at its end always.
void replay_reports(const ReportRecord& rec, ReportReplay& replay);

/// The closing line when diagnostics were left out: "... and 12 more warp
/// diagnostics on this page".
void finish_reports(const ReportReplay& replay);

}  // namespace stavefix
