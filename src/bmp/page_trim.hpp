// The page trim shared by the reader and the writers: side margins and the
// rows that make a page taller than 1.4142 times its width.
#pragma once

#include "core/page.hpp"

namespace stavefix {

// Refuses a margin that would leave no column ("Invalid margin: %d\n"): 0 when
// 0 <= margin and 2 * margin < width, else -1 after the message.
int check_margin(int width, int margin);

// Rows cut at the top and again at the bottom of a page w wide (after its
// margins) and height high: none unless it is taller than 1.4142 * w.
int trim_cut(int w, int height);

// Cuts margin columns at each side and equal rows at top and bottom in place
// (rows keep their stride); stores the size that remains. The margin must
// have passed check_margin.
void trim_page(PixelRows pixels, int width, int height, int margin, int* out_width,
               int* out_height);

}  // namespace stavefix
