// Input and output names of a run: a numbered series (page1 reads page1.bmp,
// page2.bmp, ... or .png, .tif, .jpg, ...) and the numbered names of outputs.
#pragma once

#include <string>
#include <vector>

namespace stavefix {

struct Series {
  std::string prefix;  // the name before its counter (folders included)
  int width = 0;       // digits of the counter as given, 1 to 4
  long counter = 0;    // number of the first page
};

// Splits a series name: its counter is the run of digits that ends the
// name's last component ("ser10/page001": prefix "ser10/page", 1, width 3).
// False for a name whose last component does not end in 1 to 4 digits; tail
// then holds that component's digits and what follows them (empty without
// digits), for the message.
bool split_series(const std::string& name, Series& s, std::string& tail);

// The extensions a series page may have, in the order they are tried.
const std::vector<std::string>& series_extensions();

// The files of the series, from its first number on to the first number
// without a file; the extension is the first of series_extensions() that
// names a file for the first page, and stays the same for the whole series
// but for its case (page2.JPG follows page1.jpg). Empty when the first page
// has no file.
std::vector<std::string> find_series_pages(const Series& s, std::string* extension);

// The numbers past `after` that name a file of the series (its prefix, the
// counter at its width, the extension in either case), in order: what a gap
// left unread.
std::vector<long> later_series_numbers(const Series& s, long after, const std::string& extension);

// name with counter k zero-padded to width digits before its extension:
// ("out.png", 7, 3) gives "out007.png", ("out", 7, 3) "out007" + default_ext.
// The extension is what follows the last '.' of the last component.
std::string numbered_name(const std::string& name, long k, int width,
                          const std::string& default_ext = ".bmp");

// Digits for numbered outputs up to last: at least 3, more when last needs
// them, so that the names sort in page order.
int counter_width(long last);

}  // namespace stavefix
