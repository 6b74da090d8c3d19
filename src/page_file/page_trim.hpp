// The page trim shared by the reader and the writers: side margins only. A
// tall page keeps every row (a US Legal score holds staves to its edges).
#pragma once

#include "core/page.hpp"

namespace stavefix {

// Refuses a margin that would leave no column ("Invalid margin: %d\n"): 0 when
// 0 <= margin and 2 * margin < width, else -1 after the message.
int check_margin(int width, int margin);

// Cuts margin columns at each side in place (rows keep their stride);
// stores the size that remains. The margin must have passed check_margin.
void trim_page(PixelRows pixels, int width, int height, int margin, int* out_width,
               int* out_height);

}  // namespace stavefix
