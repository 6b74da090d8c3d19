// The page trim shared by the reader and the writers: side margins and the
// rows that make a page taller than 1.4142 times its width.
#pragma once

#include <cstddef>

namespace stavefix {

// Refuses a margin that would leave no column ("Invalid margin: %d\n"): 0 when
// 0 <= margin and 2 * margin < width, else -1 after the message.
int check_margin(int width, int margin);

// Cuts margin columns at each side and equal rows at top and bottom in place
// (rows IMAGE_ROW bytes apart); stores the size that remains. The margin must
// have passed check_margin.
void trim_page(unsigned char* pixels, int width, int height, int margin, int* out_width,
               int* out_height);

// The same on a buffer whose rows are stride bytes apart.
void trim_page(unsigned char* pixels, std::size_t stride, int width, int height, int margin,
               int* out_width, int* out_height);

}  // namespace stavefix
