// ReportFile: page records kept as the run goes, one JSON file at its end.
#include "driver/report_file.hpp"

#include <chrono>
#include <cstdio>

#include "codec/page_writer.hpp"

namespace stavefix {

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

/// On to the route the page's began from (standard error on the command
/// line), and into the page's record.
void ReportFile::tee(void* self, const char* text, std::size_t n) {
  ReportFile* r = static_cast<ReportFile*>(self);
  {
    const DiagnosticScope outer(r->before_);
    diag_text(text, n);
  }
  if (!r->pages_.empty()) r->pages_.back().messages.append(text, n);
}

/// A page counts as failed until it has been through the stages.
void ReportFile::start_page(const std::string& label) {
  page_written();
  pages_.emplace_back();
  pages_.back().input = label;
  pages_.back().status = "failed";
  if (!routed_) before_ = route_diagnostics({&ReportFile::tee, this});
  routed_ = true;
  clock_ = now();
}

void ReportFile::page_read(double dpi) {
  if (pages_.empty()) return;
  const double t = now();
  pages_.back().times.read = t - clock_;
  pages_.back().dpi = dpi;
  clock_ = t;
}

/// The record's staves only for a page that went through every stage.
void ReportFile::page_done(const Page& pg, bool straight) {
  if (pages_.empty()) return;
  PageReport& p = pages_.back();
  if (straight && measure_) {
    p.status = "ok";
    describe_page(pg, pg, &p, false);
  } else if (straight) {
    p.status = pg.stave_count == 0 ? "no staves" : "ok";
    p.staves.resize(static_cast<std::size_t>(pg.stave_count));
  }
  clock_ = now();
}

/// Also where a page that failed early ends, when the next one starts.
void ReportFile::page_written() {
  if (!pages_.empty() && clock_ != 0) pages_.back().times.write = now() - clock_;
  clock_ = 0;
  if (routed_) route_diagnostics(before_);
  routed_ = false;
}

bool ReportFile::save() {
  page_written();
  const std::string text = report_json(pages_);
  return save_file(path_, std::vector<unsigned char>(text.begin(), text.end()));
}

}  // namespace stavefix
