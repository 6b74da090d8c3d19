// The command line's options: those that start with "--" (and -h, -o),
// anywhere among the file names ("--" ends them), and the file names.
#pragma once

#include <string>
#include <vector>

#include "document/document.hpp"

namespace stavefix {

struct Options {
  bool help = false;     // --help
  bool short_help = false;  // -h: the usage line
  bool version = false;  // --version
  double dpi = 0.0;      // --dpi N: PDF rendering and output resolution; 0 when not given
  std::string show;      // --show FILE.png: picture of the staves found; empty when not given
  std::string report;    // --report FILE.json: a record of every page; empty when not given
  int threads = 0;       // --threads N: 0 = every core
  int quality = 90;      // --quality N: JPEG quality (JPEG files, a PDF's JPEG pages), 1 to 100
  bool compress_best = false;  // --compress best (else fast)
  bool colour = false;   // --colour: keep the colours of a colour input
  bool upright = false;  // --upright: stems and bar lines stood up (--document too)
  bool in_place = false;  // --in-place: the output may be the input file itself
  DocumentOptions document;  // --clean, --bw, --crop [sheet|music], --document
  std::string output;    // -o OUTDIR, FILE.pdf or FILE.tif: many inputs in one run
  std::string format;    // --format png|tif|pdf|jpg|bmp: the pages' files under -o OUTDIR
  bool plan = false;     // --plan: list the pages of -o's run (JSON Lines), straighten none
  std::string jobs;      // --jobs FILE: straighten the pages a plan listed ("-": standard input)
  std::vector<std::string> args;  // input output [tiltL tiltR], or -o's inputs
};

// Parses argv[1..argc-1] into o; "-h" asks for the usage line, "-o" takes
// the next argument, any other single-dash word with a letter is an unknown
// option. Values follow their option as the next argument or after "="
// (--dpi=300). Returns 0, or 2 after one message (core/diagnostics) for an
// unknown option or a missing or bad value.
int parse_options(int argc, char** argv, Options* o);

}  // namespace stavefix
