// Synthetic scanned pages of printed music with a known answer, for tests,
// benchmarks and the demo; and their truth files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/page.hpp"

namespace stavefix::pagegen {

struct PageParams {
  // Layout.
  int width = 1240;
  int height = 1754;
  int staves = 8;           // 1 to 23
  double spacing = 12.0;    // gap between staff lines, 6 to 30 px
  double thickness = 2.0;   // line thickness, 1 to 4 px
  bool braces = false;      // staves drawn as braced pairs
  bool indent_first = true; // first stave starts further right
  bool short_last = false;  // last stave stops early (still past the middle)
  // Clutter.
  bool notes = true;        // heads, stems, beams, ledger lines, bar lines, clefs
  bool text = true;         // rows of text between staves
  bool gaps = false;        // short gaps in staff lines
  // Bending: vertical displacement, zero on the middle column W / 2.
  double curl = 0.0;        // bow amplitude in px at the page edges (varies down the page)
  double skew_deg = 0.0;    // rotation-like skew in degrees
  double spine = 0.0;       // extra curl in px near the left edge (book spine)
  double wave = 0.0;        // amplitude in px of a gentle wave
  // Scanning.
  double blur = 0.0;        // gaussian sigma in px, 0 for none
  double noise = 0.0;       // standard deviation of grey noise
  int paper = 255;          // paper brightness
  int ink = 0;              // ink brightness (faint ink: larger)
  std::uint32_t seed = 1;
};

struct StaveTruth {
  double lines[5];      // line rows at the middle column, top line first
  int x_left, x_right;  // extent of the stave (columns, inclusive)
  double spacing;       // gap between lines
  std::vector<double> centre;  // centre row in every column of the bent page, NaN outside
};

struct Page {
  int width = 0, height = 0;
  std::vector<std::uint8_t> grey;  // brightness 0 (black) .. 255, row-major, row 0 at the top
  std::vector<StaveTruth> staves;  // top to bottom
};

// Empty when the parameters describe a page that can be drawn, else the reason.
std::string check_params(const PageParams& p);

// Vertical displacement of the bend at (x, y) of the unbent page: content at
// row y appears at row y + bend_dy(p, x, y). Zero on the middle column W / 2.
double bend_dy(const PageParams& p, double x, double y);

// Draws the page; throws std::invalid_argument when check_params complains.
Page make_page(const PageParams& p);

// Copies the page into a pixel buffer (three equal bytes per pixel).
void page_to_image(const Page& page, PixelRows pixels);

// Writes the page as a 1-, 8- or 24-bit BMP; false on failure.
bool write_page_bmp(const Page& page, const std::string& path, int bits);

// Truth files (JSON).
bool save_truth(const Page& page, const std::string& path);
// Fills width, height and staves; a stave without a centre array (a level
// page) gets the mean of its lines over its extent.
bool load_truth(const std::string& path, Page& page);

}  // namespace stavefix::pagegen
