// run_batch: the inputs listed, their pages planned (what an earlier run left
// done is kept), the pages to do straightened one input at a time through
// run_single, and every page's record kept in the report as it goes.
#include "driver/batch_run.hpp"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>

#include "core/diagnostics.hpp"
#include "core/page.hpp"
#include "driver/batch_inputs.hpp"
#include "driver/batch_record.hpp"
#include "formats/input_check.hpp"
#include "formats/output_check.hpp"
#include "driver/report_file.hpp"
#include "driver/series.hpp"
#include "codec/page_source.hpp"
#include "codec/page_writer.hpp"
#include "staves/detection.hpp"

namespace stavefix {

namespace fs = std::filesystem;

namespace {

// Where the outputs go: a folder of files, or one file of every page.
struct Target {
  std::string folder;  // folder mode: the output folder, else empty
  std::string file;    // one-file mode: the .tif or .pdf, else empty
  OutFormat format = OutFormat::png;  // each output's format
  std::string ext;     // its extension, ".png" ...
  std::string report;  // the report's path without .jsonl or .csv
  bool many_pages() const { return holds_many_pages(format); }
  // An output's path from its name in the records.
  std::string path(const std::string& output) const { return folder.empty() ? output : folder + "/" + output; }
};

/// The options that shape an output, one word each: a page is done again
/// when they change.
std::string settings_key(const Options& opt, const Target& t) {
  const char* crop = opt.document.crop == Crop::sheet ? "sheet" : opt.document.crop == Crop::music ? "music" : "none";
  char buf[256];
  std::snprintf(buf, sizeof buf, "format=%s dpi=%g quality=%d compress=%s colour=%d clean=%d bw=%d crop=%s upright=%d",
                t.ext.c_str() + 1, opt.dpi, opt.quality, opt.compress_best ? "best" : "fast", opt.colour ? 1 : 0,
                opt.document.clean ? 1 : 0, opt.document.bw ? 1 : 0, crop, opt.upright ? 1 : 0);
  return buf;
}

/// Text written while it is routed here, copied on to where it went before.
/// The stages' threads may write at once, hence the lock.
struct Tee {
  std::mutex lock;
  std::string text;
  DiagnosticRoute before = diagnostic_route();
  bool quiet = false;  // keep the text without passing it on
  static void write(void* self, const char* s, std::size_t n) {
    Tee* t = static_cast<Tee*>(self);
    {
      const std::lock_guard<std::mutex> guard(t->lock);
      t->text.append(s, n);
    }
    if (t->quiet) return;
    const DiagnosticScope outer(t->before);
    diag_text(s, n);
  }
  DiagnosticRoute route() { return DiagnosticRoute{&Tee::write, this}; }
};

/// Pages of a file as the run will see them: 1 for a one-page format, the
/// count of a TIFF or PDF, 0 for a file that cannot be opened (its run says why).
int count_pages(const std::string& path, double dpi) {
  const InFormat f = sniff_file(path.c_str());
  if (f != InFormat::tiff && f != InFormat::pdf) return f == InFormat::unknown ? 0 : 1;
  Tee held;
  held.quiet = true;
  const DiagnosticScope scope(held.route());
  ReadOptions options;
  options.max_side = LINEPIX;
  options.pdf_dpi = dpi;
  const std::unique_ptr<PageSource> src = open_pages(path.c_str(), options);
  return src ? src->page_count() : 0;
}

/// The output of page k of pages of a file (its name under the folder).
std::string output_of(const Target& t, const InputFile& f, int page, int pages) {
  if (!t.file.empty()) return t.file;
  if (t.many_pages() || pages <= 1) return f.stem + t.ext;
  return numbered_name(f.stem + "-" + t.ext, page, counter_width(pages));
}

/// The name run_single numbers into a file's per-page outputs: "a-.png" for
/// "a-001.png" (the counter taken out).
std::string numbered_base(const PageRecord& r, const Target& t) {
  if (t.many_pages() || r.pages <= 1 || !t.file.empty()) return r.output;
  std::string name = r.output;
  const std::size_t dot = name.size() - t.ext.size();
  const std::size_t digits = static_cast<std::size_t>(counter_width(r.pages));
  return name.erase(dot - digits, digits);
}

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

/// "4 min 05 s" for a span of seconds.
std::string span_text(double seconds) {
  const long s = static_cast<long>(seconds + 0.5);
  char buf[48];
  if (s < 60) std::snprintf(buf, sizeof buf, "%ld s", s);
  else if (s < 3600) std::snprintf(buf, sizeof buf, "%ld min %02ld s", s / 60, s % 60);
  else std::snprintf(buf, sizeof buf, "%ld h %02ld min", s / 3600, s % 3600 / 60);
  return buf;
}

/// One page record from the run's record of the page and its output.
void fill_record(const PageReport& rep, const Target& t, bool check_output, PageRecord* r) {
  r->staves = static_cast<int>(rep.staves.size());
  r->seconds = rep.times.read + rep.times.grey + rep.times.flatten + rep.times.detect + rep.times.field +
               rep.times.warp + rep.times.write;
  r->messages = rep.messages;
  if (rep.status == "failed" || (check_output && !exists(t.path(r->output)))) r->status = "failed";
  else r->status = rep.status == "no staves" ? "no staves" : "written";
}

/// Straightens the jobs of one input: all its pages in one run_single when
/// the jobs are all of them (or the output holds many pages), else each page
/// alone; the same bytes either way.
class Runner {
 public:
  Runner(const RunSettings& settings, const Target& target, int threads) : settings_(settings), target_(target) {
    pg_.threads = threads;
  }

  // jobs: records of one input, in page order; the same records come back done.
  std::vector<PageRecord> run(const std::vector<PageRecord>& jobs) {
    std::vector<PageRecord> done = jobs;
    const PageRecord& first = jobs.front();
    const std::string problem = input_problem(first.input);
    if (!problem.empty()) {
      diag("%s\n", problem.c_str());
      for (PageRecord& r : done) fail(&r, problem + "\n");
      return done;
    }
    for (const PageRecord& r : jobs) {  // a page done again has no output until it is written
      if (target_.file.empty()) {
        std::error_code ec;
        fs::remove(target_.path(r.output), ec);
        fs::create_directories(fs::path(target_.path(r.output)).parent_path(), ec);
      }
    }
    const bool whole = first.page == 0 || jobs.size() == static_cast<std::size_t>(first.pages) ||
                       target_.many_pages() || !target_.file.empty();
    if (whole) {
      one_run(first.input, target_.path(numbered_base(first, target_)), 0, done, 0);
    } else {
      for (std::size_t i = 0; i < done.size(); ++i)
        one_run(first.input, target_.path(done[i].output), done[i].page, done, i);
    }
    return done;
  }

  std::unique_ptr<PageWriter> shared;  // one-file mode: the writer every input goes into

 private:
  /// One run_single; its page records into done[from...].
  void one_run(const std::string& input, const std::string& output, int only_page, std::vector<PageRecord>& done,
               std::size_t from) {
    RunSettings s = settings_;
    s.only_page = only_page;
    s.more_files = true;
    if (!target_.file.empty()) s.shared_writer = &shared;
    Tee tee;
    ReportFile report("", false);
    {
      const DiagnosticScope scope(tee.route());
      RunTally tally;
      tally.report = &report;
      run_single(pg_, det_, input, output, s, "", tally);
      report.page_written();  // the page's route ends inside the tee's
    }
    const std::vector<PageReport>& pages = report.pages();
    const std::size_t n = only_page > 0 ? 1 : done.size() - from;
    for (std::size_t k = 0; k < n; ++k) {
      PageRecord& r = done[from + k];
      if (k < pages.size()) fill_record(pages[k], target_, target_.file.empty(), &r);
      else fail(&r, pages.empty() ? tee.text : "");  // the file or the run ended before this page
    }
  }

  static void fail(PageRecord* r, const std::string& messages) {
    r->status = "failed";
    r->staves = 0;
    r->seconds = 0;
    r->messages = messages;
  }

  RunSettings settings_;
  Target target_;
  Page pg_;  // reused from input to input
  Detection det_;
};

/// Reads the records of an earlier run: the last one of each page counts.
std::map<std::string, PageRecord> read_report(const std::string& path) {
  std::map<std::string, PageRecord> records;
  std::ifstream in(path);
  std::string line;
  PageRecord r;
  while (std::getline(in, line))
    if (parse_record(line, &r) && r.status != "todo") records[r.input + '\n' + std::to_string(r.page)] = r;
  return records;
}

/// The plan: a record for every page of every input, "todo" for those to
/// straighten; an earlier record is kept for a page whose input is unchanged
/// (size and change time), whose options are the same and whose output is
/// there. An output of many pages is done again whole when one page is to do.
std::vector<PageRecord> make_plan(const InputList& list, const Target& t, const std::string& key, double dpi) {
  const std::map<std::string, PageRecord> before =
      t.file.empty() ? read_report(t.report + ".jsonl") : std::map<std::string, PageRecord>{};
  std::vector<PageRecord> plan;
  std::map<std::string, std::string> owner;  // output: the input that writes it
  for (const InputFile& f : list.files) {
    auto earlier = [&](int page) -> const PageRecord* {
      const auto it = before.find(f.path + '\n' + std::to_string(page));
      if (it == before.end()) return nullptr;
      const PageRecord& r = it->second;
      return r.size == f.size && r.mtime_ns == f.mtime_ns && r.settings == key ? &r : nullptr;
    };
    PageRecord base;
    base.input = f.path;
    base.size = f.size;
    base.mtime_ns = f.mtime_ns;
    base.settings = key;
    const PageRecord* first = earlier(1);
    const int pages = first && first->pages >= 1 ? first->pages : count_pages(f.path, dpi);
    base.pages = pages;
    if (pages == 0) {
      base.page = 0;
      base.output = output_of(t, f, 1, 1);
      plan.push_back(base);
      continue;
    }
    const std::size_t start = plan.size();
    bool all_kept = true;
    for (int k = 1; k <= pages; ++k) {
      const PageRecord* r = earlier(k);
      PageRecord p = base;
      p.page = k;
      p.output = output_of(t, f, k, pages);
      if (r && record_done(*r) && r->pages == pages && r->output == p.output && exists(t.path(p.output))) {
        plan.push_back(*r);
      } else {
        plan.push_back(p);
        all_kept = false;
      }
    }
    if (t.many_pages() && !all_kept)
      for (std::size_t i = start; i < plan.size(); ++i) {
        const int page = plan[i].page;
        plan[i] = base;
        plan[i].page = page;
        plan[i].output = output_of(t, f, page, pages);
      }
    // A name another input's page already takes (book.pdf's book-001.png and a
    // book-001.jpg): this page fails rather than write over it.
    for (std::size_t i = start; i < plan.size() && t.file.empty(); ++i) {
      const auto [it, first_owner] = owner.emplace(plan[i].output, f.path);
      if (first_owner || it->second == f.path) continue;
      const int page = plan[i].page;
      plan[i] = base;
      plan[i].page = page;
      plan[i].output = it->first;
      plan[i].status = "failed";
      plan[i].messages = "Cannot write " + t.path(it->first) + ": it is the output of " + it->second + " too\n";
      diag("%s", plan[i].messages.c_str());
    }
  }
  return plan;
}

/// Removes what a stopped run left of the outputs to do: the atomic save's
/// temporary files beside them (".NAME.XXXXXX"), each folder read once.
void remove_stale_temps(const Target& t, const std::vector<PageRecord>& plan) {
  std::map<std::string, std::set<std::string>> todo;  // folder: output names
  for (const PageRecord& r : plan)
    if (r.status == "todo") {
      const fs::path p = t.path(r.output);
      todo[p.parent_path().string()].insert(p.filename().string());
    }
  for (const auto& [folder, names] : todo) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string n = it->path().filename().string();
      if (n.size() > 8 && n[0] == '.' && n[n.size() - 7] == '.' && names.count(n.substr(1, n.size() - 8)) > 0) {
        std::error_code rm;
        fs::remove(it->path(), rm);
      }
    }
  }
}

/// Writes a file atomically from text; false after a message.
bool save_text(const std::string& path, const std::string& text) {
  return save_file(path, std::vector<unsigned char>(text.begin(), text.end()));
}

/// Where -o points: a folder (made when missing), or one .tif or .pdf file.
/// 0, or the exit status after a message.
int make_target(const Options& opt, const std::string& output, Target* t) {
  struct stat st;
  const bool folder = ::stat(output.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  OutFormat f = OutFormat::bmp;
  std::string ext;
  if (!folder && output_format_of(output, &f, &ext) && !ext.empty()) {
    if (!holds_many_pages(f)) {
      diag("Option -o takes a folder, or one .pdf or .tif file for every page, not %s\n", output.c_str());
      return 2;
    }
    if (!opt.format.empty()) {
      diag("Option --format goes with an output folder; %s is a %s file\n", output.c_str(), ext.c_str());
      return 2;
    }
    const std::string problem = output_folder_problem(output);
    if (!problem.empty()) {
      diag("%s\n", problem.c_str());
      return 1;
    }
    t->file = output;
    t->format = f;
    t->ext = ext;
    t->report = output.substr(0, output.size() - ext.size()) + "-report";
    return 0;
  }
  std::error_code ec;
  if (!folder && (fs::exists(output, ec) || !fs::create_directories(output, ec))) {
    diag("Cannot write into %s: %s\n", output.c_str(),
         ec ? ec.message().c_str() : "it is a file, not a folder");
    return 1;
  }
  const std::string probe = output_folder_problem(output + "/x");
  if (!probe.empty()) {
    diag("%s\n", probe.c_str());
    return 1;
  }
  t->folder = output;
  while (t->folder.size() > 1 && t->folder.back() == '/') t->folder.pop_back();
  t->ext = "." + (opt.format.empty() ? std::string("png") : opt.format);
  output_format_of("page" + t->ext, &t->format, &ext);  // a bare ".tif" would read as a hidden name
  t->report = t->folder + "/stavefix-report";
  return 0;
}

/// --jobs: the lines of a plan straightened, their records on standard output.
int run_jobs(const Options& opt, const RunSettings& settings, const Target& t, const std::string& key) {
  std::ifstream file;
  if (opt.jobs != "-") {
    file.open(opt.jobs);
    if (!file) {
      diag("Cannot open %s\n", opt.jobs.c_str());
      return 1;
    }
  }
  std::istream& in = opt.jobs == "-" ? std::cin : file;
  std::vector<PageRecord> jobs;
  std::string line;
  PageRecord r;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (!parse_record(line, &r) || r.status != "todo" || r.settings != key) {
      diag("Not a page to do with these options: %s\n", line.c_str());
      return 2;
    }
    jobs.push_back(r);
  }
  Runner runner(settings, t, opt.threads);
  int failed = 0;
  for (std::size_t i = 0; i < jobs.size();) {
    std::size_t j = i;
    while (j < jobs.size() && jobs[j].input == jobs[i].input) ++j;
    for (const PageRecord& done : runner.run({jobs.begin() + i, jobs.begin() + j})) {
      failed += record_done(done) ? 0 : 1;
      std::fputs(record_json(done).c_str(), stdout);
    }
    std::fflush(stdout);
    i = j;
  }
  return failed ? 1 : 0;
}

}  // namespace

int run_batch(const Options& opt, const RunSettings& settings, const std::vector<std::string>& inputs,
              const std::string& output) {
  if (!opt.show.empty() || !opt.report.empty()) {
    diag("Option %s goes with one input and output; with -o the report is kept beside the outputs\n",
         opt.show.empty() ? "--report" : "--show");
    return 2;
  }
  Target t;
  if (const int st = make_target(opt, output, &t); st != 0) return st;
  const std::string key = settings_key(opt, t);
  if (!opt.jobs.empty()) {
    if (t.folder.empty()) {
      diag("Option --jobs goes with an output folder\n");
      return 2;
    }
    return run_jobs(opt, settings, t, key);
  }
  if (inputs.empty()) {
    diag("No input given: name files or folders after -o %s\n", output.c_str());
    return 2;
  }
  const InputList list = collect_inputs(inputs, t.folder.empty() ? t.file : t.folder);
  if (!list.problem.empty()) {
    diag("%s\n", list.problem.c_str());
    return 1;
  }
  if (list.files.empty()) {
    diag("No picture or PDF found (%d other file%s skipped)\n", list.skipped, list.skipped == 1 ? "" : "s");
    return 1;
  }
  std::vector<PageRecord> plan = make_plan(list, t, key, settings.dpi);
  if (opt.plan) {
    for (const PageRecord& r : plan) std::fputs(record_json(r).c_str(), stdout);
    return 0;
  }

  int todo = 0, kept = 0, failed = 0;
  for (const PageRecord& r : plan) {
    todo += r.status == "todo" ? 1 : 0;
    kept += record_done(r) ? 1 : 0;
    failed += r.status == "failed" ? 1 : 0;  // an output two inputs would take
  }
  if (list.skipped > 0)
    diag("Skipped %d file%s that %s no picture or PDF by name\n", list.skipped, list.skipped == 1 ? "" : "s",
         list.skipped == 1 ? "is" : "are");
  if (kept > 0) diag("%d page%s done before, kept; %d to do\n", kept, kept == 1 ? "" : "s", todo);
  // Records go into the report as they are made, so a run that is stopped
  // leaves what it did for the next one to keep.
  if (t.file.empty()) remove_stale_temps(t, plan);
  std::FILE* log = t.file.empty() && todo > 0 ? std::fopen((t.report + ".jsonl").c_str(), "a") : nullptr;
  Runner runner(settings, t, opt.threads);
  const auto start = std::chrono::steady_clock::now();
  int run = 0;
  for (std::size_t i = 0; i < plan.size();) {
    if (plan[i].status != "todo") {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < plan.size() && plan[j].status == "todo" && plan[j].input == plan[i].input) ++j;
    const std::vector<PageRecord> done = runner.run({plan.begin() + i, plan.begin() + j});
    for (std::size_t k = 0; k < done.size(); ++k) {
      plan[i + k] = done[k];
      failed += record_done(done[k]) ? 0 : 1;
      if (log) std::fputs(record_json(done[k]).c_str(), log);
    }
    if (log) std::fflush(log);
    run += static_cast<int>(done.size());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int left = todo - run;
    diag("Progress: %d of %d pages done, %d failed, %d left", static_cast<int>(plan.size()) - left,
         static_cast<int>(plan.size()), failed, left);
    if (left > 0) diag(", about %s to go", span_text(seconds / run * left).c_str());
    diag("\n");
    i = j;
  }
  if (log) std::fclose(log);

  int status = failed ? 1 : 0;
  if (!t.file.empty()) {
    if (!runner.shared) {
      diag("No page could be read: %s not written\n", t.file.c_str());
      status = 1;
    } else if (!runner.shared->commit()) {
      for (PageRecord& r : plan) r.status = "failed";
      status = 1;
    }
  }
  std::string jsonl;
  for (const PageRecord& r : plan) jsonl += record_json(r);
  if (!save_text(t.report + ".jsonl", jsonl) || !save_text(t.report + ".csv", records_csv(plan))) status = 1;
  int written = 0, blank = 0, bad = 0;
  for (const PageRecord& r : plan) {
    written += r.status == "written" ? 1 : 0;
    blank += r.status == "no staves" ? 1 : 0;
    bad += record_done(r) ? 0 : 1;
  }
  diag("Summary: %zu page%s, %d written, %d failed, %d with no stave found (written as read), %d kept from "
       "before; report in %s.jsonl and .csv\n",
       plan.size(), plan.size() == 1 ? "" : "s", written + blank, bad, blank, kept, t.report.c_str());
  return bad ? 1 : status;
}

}  // namespace stavefix
