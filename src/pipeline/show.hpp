// --show: a colour picture of a page as read, with every stave found drawn
// over it and the detector's report above it, for checking what the
// detector saw.
#pragma once

#include <string>
#include <vector>

#include "core/page.hpp"

namespace stavefix {

// The page as read, kept before the warp changes the pixel buffer, below a
// white band for the caption.
struct ShowPage {
  std::vector<unsigned char> bgr;  // width * 3 bytes per row
  int width = 0;
  int height = 0;  // band and page
  int top = 0;     // rows of the band; page row y is picture row top + y
};

// Colours of the picture (blue, green, red).
inline constexpr unsigned char show_centre[3] = {0, 0, 255};   // fitted centre of a stave
inline constexpr unsigned char show_line[3] = {0, 160, 0};     // the five line positions
inline constexpr unsigned char show_end[3] = {255, 64, 0};     // ends of a stave
inline constexpr unsigned char show_number[3] = {255, 0, 255};  // stave numbers, 1 at the top
inline constexpr unsigned char show_caption[3] = {128, 0, 0};  // the "detect" line's text
inline constexpr unsigned char show_paper[3] = {255, 255, 255};  // band and number boxes

// Rows of the caption band above a page W wide.
int show_band_height(int W);

// Copies the W x H page now in the pixel buffer below a white band.
ShowPage keep_page_for_show(const Picture& pg, int W, int H);

// Draws over the kept page: for every stave of the page's stave list its
// five line positions (centre plus -2..2 spacings) in green, its centre in
// red, its ends in blue and its number (1 at the top) in magenta by its left
// end; the "detect" line's text in the band.
void draw_show(ShowPage& page, const StaveList& pg);

// draw_show, then the picture to path as a colour PNG. False after one message.
bool write_show(const std::string& path, ShowPage& page, const StaveList& pg, double dpi);

}  // namespace stavefix
