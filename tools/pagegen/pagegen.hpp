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
  double spacing = 12.0;    // gap between staff lines, 5 to 100 px
  double thickness = 2.0;   // line thickness, 1 to 12 px (less than half the spacing)
  bool braces = false;      // staves drawn as braced pairs
  bool indent_first = true; // first stave starts further right
  bool short_last = false;  // last stave stops early (still past the middle)
  // Clutter.
  bool notes = true;        // heads, stems, beams, ledger lines, bar lines, clefs
  bool text = true;         // rows of text between staves
  bool gaps = false;        // short gaps in staff lines
  bool beam_runs = false;   // notes in long stepwise runs under steep beams that cross the lines
  bool crowd = false;       // chords packed above the lines on ledger lines, stems up to double beams
  bool mid_change = false;  // a double bar and a time signature in the middle of every stave
  // Bending: vertical displacement, zero on the middle column W / 2.
  double curl = 0.0;        // bow amplitude in px at the page edges (varies down the page)
  double skew_deg = 0.0;    // rotation-like skew in degrees
  double spine = 0.0;       // extra curl in px near the left edge (book spine)
  double wave = 0.0;        // amplitude in px of a gentle wave
  double edge_curl = 0.0;   // extra curl in px at the right edge, all of it in the last fifth
  double crease = 0.0;      // height in px of a fold's ridge, sharp at its crest
  double crease_at = 0.8;   // the fold's column as a share of the width (0..1)
  // Leaning: horizontal displacement after the bend, zero on the middle row H / 2.
  double turn_deg = 0.0;         // page turned: staves slope and verticals lean by this angle
  double perspective_deg = 0.0;  // verticals converge upwards: lean of this angle at the left and right edges
  // Turned whole: the finished page turned about its centre by this angle,
  // clockwise (rows of a level line grow to the right), -180..180; nearer a
  // quarter turn than a half, the frame's sides swap. The truth stays the
  // page's before it was turned.
  double rotate_deg = 0.0;
  // Scanning.
  double blur = 0.0;        // gaussian sigma in px, 0 for none
  double noise = 0.0;       // standard deviation of grey noise
  int paper = 255;          // paper brightness
  int ink = 0;              // ink brightness (faint ink: larger)
  // Photo: tone only, every effect off by default; the truth is unchanged.
  int light = 255;             // brightness of white paper where an uneven light is dimmest (255: even light)
  double light_angle = 0.0;    // direction in which the light falls, degrees: 0 left to right, 90 top to bottom
  double shadow = 0.0;         // share of brightness lost at the gutter, 0 to 0.95
  double shadow_width = 0.12;  // distance over which the shadow fades, as a share of the page width
  bool shadow_right = false;   // gutter at the right edge instead of the left
  double shake = 0.0;          // camera shake: every stroke doubled this many px lower (and a third of it right)
  double band = 0.0;           // a shadow band across the page: share of the light lost in it, 0 to 0.9
  double band_at = 0.5;        // the band's middle row as a share of the height
  double band_height = 0.2;    // its height as a share of the page height (half of it fading in and out)
  int margin_left = 0, margin_top = 0, margin_right = 0, margin_bottom = 0;  // page inset within the frame
  int background = 60;         // mean grey of the textured table around an inset page
  double texture = 25.0;       // amplitude of the table's texture in grey levels
  int facing = 0;              // width in px of a strip at the frame edge showing a facing page's lines
  bool facing_right = false;   // facing strip at the right edge instead of the left
  int facing_paper = -1;       // the facing page's paper brightness (-1: as this page's): turned from the light
  int facing_edge = -1;        // grey of a 2 px line along the strip's inner edge (-1: none): a sheet's edge
  std::uint32_t seed = 1;
};

// Columns x0 .. x1 - 1 and rows y0 .. y1 - 1 of the frame.
struct Rect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// A straight vertical of the page (a bar line) as it lies on the frame: its
// top and bottom ends.
struct Vertical {
  double x0, y0, x1, y1;
};

struct StaveTruth {
  double lines[5];      // line rows at the middle column, top line first
  int x_left, x_right;  // extent of the stave (columns, inclusive)
  double spacing;       // gap between lines
  std::vector<double> centre;  // centre row in every column of the bent page, NaN outside
  std::vector<Vertical> bars;  // bar lines through the stave (empty without notes)
};

struct Page {
  int width = 0, height = 0;
  double rotate_deg = 0.0;  // as drawn: the truth is the page's before this turn
  double turn_deg = 0.0, perspective_deg = 0.0;  // as drawn (0 in a truth file without them)
  std::vector<std::uint8_t> grey;  // brightness 0 (black) .. 255, row-major, row 0 at the top
  std::vector<StaveTruth> staves;  // top to bottom
};

// Where the page lies within the frame (the whole frame without margins).
Rect page_rect(const PageParams& p);
// The facing page's strip at the frame edge, over the page's rows; empty
// (x0 == x1) without one.
Rect facing_strip(const PageParams& p);
// Column of the book's gutter on the shadow's side: the facing strip's inner
// edge when the strip is on that side, else the page's edge.
double gutter_column(const PageParams& p);
// Switches every photo effect on with strengths typical of a phone photo of a
// book, scaled to the page size: uneven light, gutter shadow, grey paper with
// noise, the page inset on a table, a facing page at the gutter.
void photo_preset(PageParams& p);

// Empty when the parameters describe a page that can be drawn, else the reason.
std::string check_params(const PageParams& p);

// Vertical displacement of the bend at (x, y) of the unbent page: content at
// row y appears at row y + bend_dy(p, x, y). Zero on the middle column W / 2.
double bend_dy(const PageParams& p, double x, double y);

// Horizontal displacement of the lean at (x, y) of the bent page: content at
// column x appears at column x + lean_dx(p, x, y). Zero on the middle row H / 2.
double lean_dx(const PageParams& p, double x, double y);

// Draws the page; throws std::invalid_argument when check_params complains.
Page make_page(const PageParams& p);

// The page turned about its centre by deg (see PageParams::rotate_deg), each
// pixel the mean of 4 x 4 bilinear samples of the page, paper of tone `paper`
// beyond its edges.
void rotate_page(Page& page, double deg, int paper);

// Copies the page into a pixel buffer (three equal bytes per pixel).
void page_to_image(const Page& page, PixelRows pixels);

// A colour picture of a page: the light's colour cast on every pixel, and
// strokes of coloured ink drawn over the page as a pen's annotation.
struct Ink {
  double cast[3] = {1.0, 1.0, 1.0};  // blue, green, red share of the light (a warm lamp: less blue)
  // A stroke of `ink` (the share of blue, green, red it lets through) from
  // two spacings above stave `stave`'s centre to two below, across columns
  // from / to (shares of the stave's extent), `width` px thick: a pen's
  // slash through a passage. No stroke when stave is -1.
  int stave = -1;
  double from = 0.3, to = 0.55;
  double width = 4.0;
  double ink[3] = {0.15, 0.15, 0.95};  // red
};

// The page as blue, green, red rows (3 width bytes each): each pixel its
// brightness times the cast (the light) and, under the stroke, times the
// ink's share (ink over print stays as dark as the print).
std::vector<std::uint8_t> colour_picture(const Page& page, const Ink& ink);

// Writes the page as a 1-, 8- or 24-bit BMP; false on failure.
bool write_page_bmp(const Page& page, const std::string& path, int bits);

// Truth files (JSON).
bool save_truth(const Page& page, const std::string& path);
// Fills width, height and staves; a stave without a centre array (a level
// page) gets the mean of its lines over its extent.
bool load_truth(const std::string& path, Page& page);

}  // namespace stavefix::pagegen
