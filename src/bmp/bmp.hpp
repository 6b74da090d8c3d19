// BMP file input and output: the reader with its contrast stretch and page trim,
// and the 8-bit and 24-bit writers.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/page.hpp"

namespace stavefix {

// Little-endian fields, assembled byte by byte; 0 when the file ends first.
std::uint16_t read_u16(std::FILE* f);
std::uint32_t read_u32(std::FILE* f);
std::int32_t read_s32(std::FILE* f);

// The channel that mask selects from value, scaled to 0..255.
int extract_field(std::uint32_t value, std::uint32_t mask);

// Reads path into the page's pixel buffer, sized for the picture. On success
// stores the size after the trim and returns the bright share in percent; -1
// on failure (a picture larger than LINEPIX on a side is refused before
// anything is allocated).
int read_bmp(const char* path, Page& pg, int* width, int* height, int margin);

// read_bmp without the tone and trim: the pixels as the file holds them
// (blue, green, red; one grey byte a pixel for a grey colour table, as
// pg.image.channels says), and the picture's size. 0, or -1 after a message.
int decode_bmp(const char* path, Page& pg, int* width, int* height, int margin);

// Write the buffer as an 8-bit grey or 24-bit BMP after the page trim.
// 0 on success, -1 on failure; a failed write never leaves a partial file.
int write_bmp_8bit(const char* path, PixelRows pixels, int width, int height, int margin);
int write_bmp(const char* path, PixelRows pixels, int width, int height, int margin);

// Writes a darkness plane (rows of width floats) as the 8-bit grey BMP that
// write_bmp_8bit makes of it once it is pixels (see core/brightness.hpp), with
// the same trim, messages and safety. 0 on success, -1 on failure.
int write_bmp_plane(const char* path, PlaneRows zo, int width, int height);

}  // namespace stavefix
