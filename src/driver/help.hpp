// The texts of --help and --version.
#pragma once

#include <cstdio>

namespace stavefix {

// The usage line, "Usage : PROG input output [tiltL tiltR]".
void print_usage(std::FILE* to, const char* prog);

// The usage line as a diagnostic (after a wrong command line).
void usage_message(const char* prog);

// The usage line, then a screenful: what the tool does, its two modes, the
// formats it reads and writes, every option, the exit statuses, examples.
void print_help(std::FILE* to, const char* prog);

// "stavefix VERSION".
void print_version(std::FILE* to);

}  // namespace stavefix
