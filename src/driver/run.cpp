// The command line and the run: options, tilts, the checks made before any
// page is read, single-file and series modes (a run over many inputs is
// batch_run's), the summary and exit status.
#include "driver/run.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/diagnostics.hpp"
#include "core/page.hpp"
#include "driver/batch_run.hpp"
#include "driver/help.hpp"
#include "formats/input_check.hpp"
#include "driver/options.hpp"
#include "formats/output_check.hpp"
#include "pipeline/pipeline.hpp"
#include "driver/series.hpp"
#include "driver/single_mode.hpp"
#include "staves/detection.hpp"

namespace stavefix {

namespace {

/// parse_tilt: a whole number in percent within [-TILT_MAX, TILT_MAX], as a
/// fraction; false after one message for anything else.
bool parse_tilt(const std::string& arg, double* tilt) {
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(arg.c_str(), &end);
  if (arg.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(v)) {
    diag("Tilt \"%s\" is not a number (percent, from %g to %g)\n", arg.c_str(),
                 -TILT_MAX, TILT_MAX);
    return false;
  }
  if (v < -TILT_MAX || v > TILT_MAX) {
    diag("Tilt %s is out of range: tilts are from %g to %g percent\n", arg.c_str(),
                 -TILT_MAX, TILT_MAX);
    return false;
  }
  *tilt = v / 100.0;
  return true;
}

/// The outputs' names before any page is read: 2 for an unknown extension
/// or a --show that is no PNG or names the output, 1 for a folder that
/// cannot take the file (the --report file's too), 0 when all is well.
int check_outputs(const std::string& output, const std::string& show, const std::string& report) {
  OutFormat f;
  std::string ext;
  if (!output_format_of(output, &f, &ext)) {
    diag("Cannot write %s: unknown output format \"%s\" (use %s)\n", output.c_str(),
                 ext.c_str(), known_output_extensions());
    return 2;
  }
  if (!show.empty()) {
    if (!output_format_of(show, &f, &ext) || f != OutFormat::png) {
      diag("Option --show needs a .png file name, not \"%s\"\n", show.c_str());
      return 2;
    }
    if (same_output_file(show, output)) {
      diag("Option --show names the output file %s: give it a name of its own\n",
                   show.c_str());
      return 2;
    }
  }
  if (!report.empty() && (same_output_file(report, output) || (!show.empty() && same_output_file(report, show)))) {
    diag("Option --report names the file %s that a page goes to: give it a name of its own\n",
         report.c_str());
    return 2;
  }
  for (const std::string* name : {&output, &show, &report}) {
    if (name->empty()) continue;
    const std::string problem = output_folder_problem(*name);
    if (!problem.empty()) {
      diag("%s\n", problem.c_str());
      return 1;
    }
  }
  return 0;
}

/// 2 after one message when an output (the page's, --show's or
/// --report's) would replace the input file it is made from: the page as it
/// came would be gone, and a failed page could not be run again. --in-place
/// allows it for the page's output alone.
int check_not_input(const std::string& input, const std::string& output, const std::string& show,
                    const std::string& report, bool in_place) {
  if (!in_place && is_input_file(input, output)) {
    diag("Cannot write %s: it is the input file (give --in-place to replace it)\n", output.c_str());
    return 2;
  }
  for (const std::string* name : {&show, &report})
    if (!name->empty() && is_input_file(input, *name)) {
      diag("Cannot write %s: it is the input file\n", name->c_str());
      return 2;
    }
  return 0;
}

/// True when name has one of the extensions a series page may have: such a
/// name is a file, never a series.
bool has_input_extension(const std::string& name) {
  for (const std::string& ext : series_extensions())
    if (name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0)
      return true;
  return false;
}

/// A series of pages, each through run_single with its numbered names; the
/// outputs take the input's counter, with enough digits for the last one.
int run_series(Page& pg, Detection& det, const std::vector<std::string>& inputs, const Series& s,
               const std::string& output, const std::string& show, const RunSettings& settings,
               RunTally& tally) {
  const int width = counter_width(s.counter + static_cast<long>(inputs.size()) - 1);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const long k = s.counter + static_cast<long>(i);
    const std::string problem = input_problem(inputs[i]);
    if (!problem.empty()) {  // changed since the series was listed
      if (tally.report) tally.report->page_written();  // not a message of the page before
      diag("%s\n", problem.c_str());
      tally.pages++;
      tally.failed++;
      continue;
    }
    RunSettings page_settings = settings;
    page_settings.more_files = i + 1 < inputs.size();
    run_single(pg, det, inputs[i], numbered_name(output, k, width),
               page_settings, show.empty() ? show : numbered_name(show, k, width), tally);
  }
  return (tally.written > 0 && tally.failed == 0 && tally.lost_files == 0) ? 0 : 1;
}

/// True for an output name that can take the pages of many inputs: an
/// existing folder, or a .pdf or .tif file.
bool takes_many(const std::string& name) {
  struct stat st;
  if (::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  OutFormat f;
  std::string ext;
  return output_format_of(name, &f, &ext) && !ext.empty() && holds_many_pages(f);
}

/// `stavefix FOLDER OUT`: a folder's pages into a folder or one .pdf or .tif
/// file, as with -o (OUT without a picture's extension is a folder).
bool folder_into(const std::vector<std::string>& args) {
  struct stat st;
  if (args.size() != 2 || ::stat(args[0].c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  OutFormat f;
  std::string ext;
  return !output_format_of(args[1], &f, &ext) || ext.empty() || holds_many_pages(f) || takes_many(args[1]);
}

}  // namespace

/// The run as the command line asks; see run.
static int run_command(int argc, char** argv) {
  const char* prog = argc > 0 ? argv[0] : "stavefix";
  Options opt;
  if (parse_options(argc, argv, &opt) != 0) {
    usage_message(prog);
    return 2;
  }
  if (opt.help || opt.version || opt.short_help) {
    if (opt.help) print_help(stdout, prog);
    else if (opt.short_help) print_usage(stdout, prog);
    if (opt.version) print_version(stdout);
    return 0;
  }
  const std::vector<std::string>& args = opt.args;
  const bool many = !opt.output.empty() || folder_into(args);
  if (!many && (opt.plan || !opt.jobs.empty() || !opt.format.empty())) {
    diag("Option %s goes with -o OUTDIR\n", opt.plan ? "--plan" : !opt.jobs.empty() ? "--jobs" : "--format");
    usage_message(prog);
    return 2;
  }
  if (!many && args.size() != 2 && args.size() != 4) {
    diag("%zu argument%s given: input and output are needed, then tiltL tiltR if wanted\n",
                 args.size(), args.size() == 1 ? "" : "s");
    if (args.size() > 2 && takes_many(args.back()))
      diag("Many inputs go after -o: %s [options] -o %s INPUT...\n", prog, args.back().c_str());
    usage_message(prog);
    return 2;
  }
  RunSettings settings;
  settings.dpi = opt.dpi;
  settings.write.quality = opt.quality;
  settings.write.compress_best = opt.compress_best;
  settings.write.threads = opt.threads;
  settings.colour = opt.colour;
  settings.document = opt.document;
  settings.tilts.upright = opt.upright;
  if (opt.colour && opt.document.bw) {
    diag("--colour does not go with --bw: black and white has no colour\n");
    usage_message(prog);
    return 2;
  }
  if (many) {
    std::vector<std::string> inputs = args;
    if (opt.output.empty()) inputs.pop_back();
    return run_batch(opt, settings, inputs, opt.output.empty() ? args.back() : opt.output);
  }
  if (args.size() == 4) {
    // An option after the file names would read as a tilt.
    for (int k = 2; k < 4; ++k)
      if (args[k].rfind("--", 0) == 0) {
        diag("Options come before the file names: %s\n", args[k].c_str());
        usage_message(prog);
        return 2;
      }
    settings.tilts.given = true;
    if (!parse_tilt(args[2], &settings.tilts.left) || !parse_tilt(args[3], &settings.tilts.right)) {
      usage_message(prog);
      return 2;
    }
  }
  const std::string& input = args[0];
  const std::string& output = args[1];
  if (const int st = check_outputs(output, opt.show, opt.report); st != 0) return st;

  Page pg;  // lives for the run: its storage is reused, nothing else carries over
  Detection det;  // detection's scratch, the same
  pg.threads = opt.threads;
  RunTally tally;
  std::unique_ptr<ReportFile> report;
  if (!opt.report.empty()) report = std::make_unique<ReportFile>(opt.report);
  tally.report = report.get();
  // The report file once the pages are done: a run whose report cannot be saved fails.
  auto saved = [&](int status) { return report && !report->save() ? 1 : status; };
  struct stat st;
  if (::stat(input.c_str(), &st) == 0 || has_input_extension(input)) {
    const std::string problem = input_problem(input);
    if (!problem.empty()) {
      diag("%s\n", problem.c_str());
      return 1;
    }
    if (const int refused = check_not_input(input, output, opt.show, opt.report, opt.in_place); refused != 0)
      return refused;
    const int status = run_single(pg, det, input, output, settings, opt.show, tally);
    if (tally.pages > 1 || tally.lost_files > 0) print_summary(tally);
    return saved(status);
  }

  Series s;
  std::string tail;
  if (!split_series(input, s, tail)) {
    if (tail.size() > 4 && tail.find_first_not_of("0123456789") == std::string::npos)
      diag("Someting Wrong ... %s\n", tail.c_str());  // a counter of 5 digits or more
    else
      diag("%s\n", input_problem(input).c_str());
    return 1;
  }
  std::string ext;
  const std::vector<std::string> inputs = find_series_pages(s, &ext);
  if (inputs.empty()) {
    diag("%s (nor is there a first page %s.bmp, .png, .tif, .jpg or .pdf)\n",
                 input_problem(input).c_str(), input.c_str());
    return 1;
  }
  const int digits = counter_width(s.counter + static_cast<long>(inputs.size()) - 1);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const long k = s.counter + static_cast<long>(i);
    if (const int refused = check_not_input(inputs[i], numbered_name(output, k, digits),
                                            opt.show.empty() ? opt.show : numbered_name(opt.show, k, digits),
                                            opt.report, opt.in_place);
        refused != 0)
      return refused;
  }
  const int status = run_series(pg, det, inputs, s, output, opt.show, settings, tally);
  const long after = s.counter + static_cast<long>(inputs.size()) - 1;
  const std::vector<long> later = later_series_numbers(s, after, ext);
  if (!later.empty()) {
    // The gap's numbers at the series' width, without the prefix that names them.
    const int width = s.width;
    diag("The series stops at number %0*ld, which has no file; later numbers exist:", width, after + 1);
    for (std::size_t i = 0; i < later.size() && i < 10; ++i) diag(" %0*ld", width, later[i]);
    if (later.size() > 10) diag(" ... (%zu in all)", later.size());
    diag(" (-o OUTDIR with the folder takes every file)\n");
  }
  print_summary(tally);
  return saved(status);
}

/// run: the driver. Exit status 0 only for a run that did its work: in single
/// mode every page was read and written; in series mode at least one page was
/// written and no page failed. A page that fails is reported on its progress
/// line and the run goes on with the next page. 2 for a wrong command line,
/// option or output extension, 1 for every other failure.
/// Notes: the stages turn their failures (memory too) into a page's status;
/// what still escapes them ends the run here with a message and status 1,
/// never the process by an uncaught exception.
int run(int argc, char** argv) {
  try {
    return run_command(argc, argv);
  } catch (const std::bad_alloc&) {
    diag("Cannot allocate memory: the run stops here\n");
  } catch (const std::exception& e) {
    diag("Internal error: %s: the run stops here\n", e.what());
  } catch (...) {
    diag("Internal error: the run stops here\n");
  }
  return 1;
}

}  // namespace stavefix
