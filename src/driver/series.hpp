// Input and output names of a run: single-file mode versus a numbered series,
// the series prefix, width and counter, and the names formed from them.
#pragma once

#include <string>

namespace stavefix {

struct Series {
  std::string prefix;  // the input name before its first decimal digit
  int width = 0;       // characters from the first digit to the end, 1 to 4
  long counter = 0;    // number of the current page
};

// The input name as the tool reads it: the argument up to its first white
// space, leading white space skipped (empty when there is nothing else).
std::string input_name(const char* arg);

// True when the name ends in ".bmp" (case-sensitive): single-file mode.
bool is_single_name(const std::string& name);

// Splits a series name into prefix, width and starting counter. Returns false
// when the tail (from the first digit on) is not 1 to 4 characters; the tail
// is stored either way for the message.
bool split_series(const std::string& name, Series& s, std::string& tail);

// prefix + counter zero-padded to the series width + ".bmp".
std::string series_input_name(const Series& s);

// output + counter zero-padded to three digits + ".bmp".
std::string series_output_name(const std::string& output, long counter);

}  // namespace stavefix
