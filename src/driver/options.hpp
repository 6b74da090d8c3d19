// The command line's options: those that start with "--" and come before the
// file names ("--" ends them), and the positional arguments after them.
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
  std::vector<std::string> args;  // input output [tiltL tiltR]
};

// Parses argv[1..argc-1] into o; "-h" among the options asks for the usage
// line, any other single-dash word with a letter is an unknown option. Values follow their option as the next
// argument or after "=" (--dpi=300). Returns 0, or 2 after one message
// (core/diagnostics) for an unknown option or a missing or bad value.
int parse_options(int argc, char** argv, Options* o);

}  // namespace stavefix
