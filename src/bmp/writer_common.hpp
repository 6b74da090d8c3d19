// The steps both BMP writers share: the size and margin tests with the page
// trim, and the 54-byte file and info header.
#pragma once

#include "core/page.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace stavefix {

// Tests the size (1 to LINEPIX, "Invalid image size: %d x %d\n"), the buffer
// and the margin, trims the page in place and prints "Write: %s ... ".
// Stores the trimmed size; -1 after the message when refused, buffer untouched.
int begin_write(const char* path, PixelRows pixels, int width, int height, int margin,
                int* out_width, int* out_height);

// Reports a write that failed part-way, such as on a full disk: the system's
// reason after the path, as perror prints it. Returns -1 for the writer.
int write_failed(const char* path);

// Fills the 14-byte file header and the 40-byte info header at h for a
// bottom-up BI_RGB file whose pixel rows start at off_bits.
void fill_header(unsigned char* h, int width, int height, int bit_count, std::uint32_t off_bits,
                 std::uint32_t row_len, std::uint32_t colours_used);

// Bytes in one row of an 8-bit file of this width.
std::size_t grey_row_length(int width);

// Writes the headers and the grey colour table of an 8-bit file; false when a
// write fails.
bool put_grey_head(std::FILE* f, int width, int height);

}  // namespace stavefix
