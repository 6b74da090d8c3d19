// The command line and the page loop of the tool: single-file and numbered
// series modes, tilt arguments, and the exit status of a run.
#include "driver/run.hpp"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bmp/bmp.hpp"
#include "core/fatal.hpp"
#include "driver/help.hpp"
#include "driver/options.hpp"
#include "driver/pipeline.hpp"
#include "driver/series.hpp"
#include "driver/single_mode.hpp"
#include "core/store.hpp"
#include "staves/tracker.hpp"

namespace stavefix {

/* parse_tilt: "%lf" of the argument divided by 100. No number reads as 0, and
   so do "inf" and "nan", which are no tilt a page can take. */
static double parse_tilt(const char* arg) {
  double v = 0.0;
  if (std::sscanf(arg, "%lf", &v) != 1 || !std::isfinite(v)) v = 0.0;
  return v / 100.0;
}

/* file_exists: tells the normal end of a series (no next file) from a bad file. */
static bool file_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

/* one_page: read, straighten, write. Returns -1 when the read failed, else the
   writer's result. RunEnd from a stage passes through. */
static int one_page(const std::string& in, const std::string& out, const Tilts& tilts) {
  int W = 0, H = 0;
  if (read_bmp(in.c_str(), image, &W, &H, 0) < 0) return -2;
  straighten_page(W, H, tilts);
  return write_bmp_8bit(out.c_str(), image, W, H, 0);
}

/*
 * run: the driver. Exit status 0 only for a run that did its work: in single
 * mode every page was read and written; in series mode at least one page was
 * written, every write succeeded and the series ended at a missing file.
 * 2 for a wrong command line or option, 1 for every failure. Fatal conditions of the
 * stages arrive as RunEnd; the pages written before them stay.
 */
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
    tilts.given = true;
    tilts.left = parse_tilt(args[2].c_str());
    tilts.right = parse_tilt(args[3].c_str());
  }
  const std::string name = input_name(args[0].c_str());
  reset_tracker();  // the tracker's carried correction starts afresh with every run
  const std::string output = args[1];

  try {
    if (is_single_input(name)) return run_single(name, output, tilts, opt.dpi, opt.show);

    Series s;
    std::string tail;
    if (!split_series(name, s, tail)) {
      std::fprintf(stderr, "Someting Wrong ... %s\n", tail.c_str());
      return 1;
    }
    int written = 0;
    bool write_failed = false;
    for (;;) {
      const std::string in = series_input_name(s);
      int r = one_page(in, series_output_name(output, s.counter), tilts);
      if (r == -2) {
        // The series ends here; it ended well only if the file is simply absent.
        if (file_exists(in)) return 1;
        break;
      }
      if (r == 0)
        written++;
      else
        write_failed = true;
      s.counter++;
    }
    return (written > 0 && !write_failed) ? 0 : 1;
  } catch (const RunEnd& e) {
    std::fflush(stderr);
    return e.status;
  }
}

}  // namespace stavefix
