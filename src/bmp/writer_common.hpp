// The steps both BMP writers share: the size and margin tests with the page
// trim, and the 54-byte file and info header.
#pragma once

#include "core/page.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

namespace stavefix {

// The writers' refusals of a size outside 1 to LINEPIX ("Invalid image size:
// %d x %d\n") and of missing data ("Cannot allocate image memory\n"): false
// after the message.
bool write_size_ok(int width, int height, const void* data);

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

// Bytes before the pixel rows of an 8-bit grey file.
constexpr std::size_t kGreyHeadSize = 1078;

// Fills the kGreyHeadSize bytes at h that come before the rows of an 8-bit
// grey file: the headers, per_metre pixels per metre on both axes (0:
// unknown), and the table of 256 greys.
void fill_grey_head(unsigned char* h, int width, int height, std::uint32_t per_metre);

// Writes the headers and the grey colour table of an 8-bit file; false when a
// write fails.
bool put_grey_head(std::FILE* f, int width, int height);

// Writes path as an 8-bit grey file of w x h whose row y fill(y, row) makes
// (w bytes; the padding stays zero), bottom row first, and ends the progress
// line: "OK", or the reason of a failure, after which no file is left. 0 on
// success, -1 on failure.
int write_grey_file(const char* path, int w, int h,
                    const std::function<void(int, unsigned char*)>& fill);

// The bytes write_grey_file writes, with per_metre in the headers, held in
// memory for the writers that keep a page until their commit.
void encode_grey_file(int w, int h, std::uint32_t per_metre,
                      const std::function<void(int, unsigned char*)>& fill,
                      std::vector<unsigned char>* file);

}  // namespace stavefix
