// How level the staves of a page are, measured against its truth with a
// five-line comb fitted in every column: independent of the stave detector.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pagegen/pagegen.hpp"

namespace stavefix::pagegen {

struct MeasureOptions {
  int skip = 10;             // columns left out at each end of a stave
  double search = 3.0;       // comb search, +- px around the centre of the previous column
  double consistency = 0.2;  // largest misfit of one line to the comb, px
  double line_mass = 0.2;    // largest departure of a line's darkness from its median along the stave, as a share
  double min_response = 0.5; // least line darkness, as a share of the stave's median
  int average = 2;            // columns averaged on each side against noise
  double row_shift = 0.0;    // added to the truth rows (a page trimmed at the top)
};

struct StaveLevel {
  int columns = 0;             // columns measured
  double rms = 0, p95 = 0, max = 0;  // of |centre - truth centre at the middle column|
  double level = 0;            // truth centre at the middle column
  std::vector<double> centre;  // measured centre per page column, NaN where not measured
};

struct PageLevel {
  std::vector<StaveLevel> staves;  // in truth order
  int columns = 0;
  double rms = 0, p95 = 0, max = 0;  // over all measured columns of all staves
};

// Measures every stave of truth on a grey page (brightness, row-major, width x height).
PageLevel measure_level(const std::uint8_t* grey, int width, int height, const Page& truth,
                        const MeasureOptions& opt = {});

// Reads a BMP through the project's reader into page (width, height, grey);
// false when it cannot be read.
bool read_page_bmp(const std::string& path, Page& page);

}  // namespace stavefix::pagegen
