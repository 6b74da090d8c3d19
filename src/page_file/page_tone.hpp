// The reader's tone measures and contrast stretch: luma tally per row, the
// share of bright paper, and the stretch that makes the darkest ink black.
#pragma once

#include "core/page.hpp"

namespace stavefix {

// Adds the pixels of one buffer row (blue, green, red) to the bright count
// (luma above 224) and lowers darkest to the smallest luma seen.
void tally_row(const unsigned char* row, int width, int* bright, int* darkest);

// tally_row for a row of grey bytes: each counts as the pixel of three
// equal bytes would.
void tally_grey_row(const unsigned char* row, int width, int* bright, int* darkest);

// Tallies every row of the width x height picture as tally_row (or
// tally_grey_row, for a grey picture) does, on
// `threads` threads (0: every core); adds to bright, lowers darkest.
void tally_rows(PixelRows pixels, int width, int height, int threads, int* bright, int* darkest);

// Bright pixels in percent of all pixels (may exceed 100 on tiny pictures).
int bright_share(int bright, int pixel_count);

// Stretches every byte of the width x height picture (of any channel count) so that the darkest
// luma maps to 0 and 255 stays 255, on `threads` threads (0: every core).
// darkest must be below 255.
void stretch_contrast(PixelRows pixels, int width, int height, int darkest, int threads);

// The reader's last steps after every row was tallied: the bright share, the
// stretch of a faint scan (share up to 97 and no black pixel) and the page
// trim. Returns the share and stores the trimmed size. Shared by every input
// format, so equal pixels give equal pages. The stretch runs on `threads`
// threads (same bytes for any count).
int finish_page(PixelRows pixels, int width, int height, int bright, int darkest, int margin,
                int* out_width, int* out_height, int threads = 1);

}  // namespace stavefix
