// --show: a colour picture of a page as read, with every stave found drawn
// over it, for checking what the detector saw.
#pragma once

#include <string>
#include <vector>

#include "core/page.hpp"

namespace stavefix {

// The page as read, kept before the warp changes the pixel buffer.
struct ShowPage {
  std::vector<unsigned char> bgr;  // width * 3 bytes per row
  int width = 0;
  int height = 0;
};

// Copies the W x H page now in the pixel buffer.
ShowPage keep_page_for_show(const Page& pg, int W, int H);

// Writes the kept page to path as a colour PNG with the centre line of every
// stave of the page's stave list in red and its ends marked in blue.
// False after one message.
bool write_show(const std::string& path, ShowPage& page, const Page& pg, double dpi);

}  // namespace stavefix
