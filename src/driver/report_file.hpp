// The command line's --report FILE.json: a record of every page of the run
// (report/page_report.hpp), its messages copied as they go to standard
// error, written once the run is over.
#pragma once

#include <string>
#include <vector>

#include "core/diagnostics.hpp"
#include "core/page.hpp"
#include "report/page_report.hpp"

namespace stavefix {

class ReportFile {
 public:
  // measure: each page's staves measured before and after (describe_page);
  // else only counted, for a record that needs no more.
  explicit ReportFile(std::string path, bool measure = true) : path_(std::move(path)), measure_(measure) {}
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;
  ~ReportFile() { page_written(); }

  // A page begins: its clock starts and its messages are copied from now on.
  void start_page(const std::string& label);
  // The page is read (the read's time), and its resolution.
  void page_read(double dpi);
  // The stages' times, for straighten_planes.
  StageTimes* times() { return pages_.empty() ? nullptr : &pages_.back().times; }
  // The page went through the stages (straight) or failed; its staves and levels.
  void page_done(const Page& pg, bool straight);
  // The page is written (the write's time); the copying of messages stops.
  void page_written();
  // Writes the file (atomically); false after a message.
  bool save();
  // The records so far (a run over many files keeps them in its own report).
  const std::vector<PageReport>& pages() const { return pages_; }

 private:
  static void tee(void* self, const char* text, std::size_t n);
  std::string path_;
  bool measure_ = true;
  std::vector<PageReport> pages_;
  DiagnosticRoute before_;  // the route before a page began
  bool routed_ = false;
  double clock_ = 0;  // seconds at the last lap
};

}  // namespace stavefix
