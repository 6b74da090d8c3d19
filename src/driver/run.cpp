// The command line and the page loop of the tool: single-file and numbered
// series modes, tilt arguments, and the exit status of a run.
#include "driver/run.hpp"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "bmp/bmp.hpp"
#include "core/fatal.hpp"
#include "core/page.hpp"
#include "driver/help.hpp"
#include "driver/options.hpp"
#include "driver/pipeline.hpp"
#include "driver/series.hpp"
#include "driver/single_mode.hpp"
#include "staves/tracker.hpp"

namespace stavefix {

/// parse_tilt: "%lf" of the argument divided by 100. No number reads as 0, and
/// so do "inf" and "nan", which are no tilt a page can take.
static double parse_tilt(const char* arg) {
  double v = 0.0;
  if (std::sscanf(arg, "%lf", &v) != 1 || !std::isfinite(v)) v = 0.0;
  return v / 100.0;
}

/// file_exists: the series ends at the first number without a file.
static bool file_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

/// one_page: read, straighten, write: 0 when the page was written, 1 when it
/// failed (refused or unreadable input, a fatal stage, a failed write); nothing
/// is written for a failed page.
static int one_page(Page& pg, const std::string& in, const std::string& out, const Tilts& tilts) {
  int W = 0, H = 0;
  try {
    if (read_bmp(in.c_str(), pg, &W, &H, 0) < 0) return 1;
    if (!straighten_planes(pg, W, H, tilts)) return 1;
  } catch (const RunEnd&) {
    std::fflush(stderr);
    return 1;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "Cannot allocate memory for %s\n", in.c_str());
    return 1;
  }
  return write_bmp_plane(out.c_str(), pg.zo, W, H) == 0 ? 0 : 1;
}

/// run: the driver. Exit status 0 only for a run that did its work: in single
/// mode every page was read and written; in series mode at least one page was
/// written, no page failed and the series ended at a missing file. A page that
/// fails is reported on its progress line and the run goes on with the next
/// page. 2 for a wrong command line or option, 1 for every failure.
int run(int argc, char** argv) {
  const char* prog = argc > 0 ? argv[0] : "stavefix";
  if (argc == 2 && std::string(argv[1]) == "-h") {
    print_usage(stdout, prog);
    return 0;
  }
  Options opt;
  if (parse_options(argc, argv, &opt) != 0) {
    print_usage(stderr, prog);
    return 2;
  }
  if (opt.help || opt.version) {
    if (opt.help) print_help(stdout, prog);
    if (opt.version) print_version(stdout);
    return 0;
  }
  const std::vector<std::string>& args = opt.args;
  if (args.size() != 2 && args.size() != 4) {
    print_usage(stderr, prog);
    return 2;
  }
  Tilts tilts;
  if (args.size() == 4) {
    // An option after the file names would read as a tilt of 0 and its value
    // as a tilt: a different page, written without a word.
    for (int k = 2; k < 4; ++k)
      if (args[k].rfind("--", 0) == 0) {
        std::fprintf(stderr, "Options come before the file names: %s\n", args[k].c_str());
        print_usage(stderr, prog);
        return 2;
      }
    tilts.given = true;
    tilts.left = parse_tilt(args[2].c_str());
    tilts.right = parse_tilt(args[3].c_str());
  }
  const std::string name = input_name(args[0].c_str());
  Page pg;  // lives for the run: its storage and the tracker's correction carry over
  pg.threads = opt.threads;
  reset_tracker(pg);
  const std::string output = args[1];

  if (is_single_input(name)) return run_single(pg, name, output, tilts, opt.dpi, opt.show);

  Series s;
  std::string tail;
  if (!split_series(name, s, tail)) {
    std::fprintf(stderr, "Someting Wrong ... %s\n", tail.c_str());
    return 1;
  }
  int written = 0;
  bool failed = false;
  for (;;) {
    const std::string in = series_input_name(s);
    if (one_page(pg, in, series_output_name(output, s.counter), tilts) == 0) {
      written++;
    } else {
      if (!file_exists(in)) break;  // the normal end of a series
      failed = true;
    }
    s.counter++;
  }
  return (written > 0 && !failed) ? 0 : 1;
}

}  // namespace stavefix
