// A 5 x 7 bitmap font for the --show picture: digits, letters and a little
// punctuation, enough for stave numbers and the "detect" line.
#pragma once

#include <string_view>

namespace stavefix {

constexpr int GLYPH_W = 5;  // columns of a glyph
constexpr int GLYPH_H = 7;  // rows of a glyph
constexpr int GLYPH_ADVANCE = GLYPH_W + 1;  // one blank column between glyphs

// The glyph of c: GLYPH_H rows, top first, bit 4 the leftmost column. A
// character the font lacks gives '?'.
const unsigned char* glyph(char c);

// True when the font has a glyph of its own for c (not the '?' stand-in).
bool has_glyph(char c);

// Width in pixels of text drawn at `scale` pixels a font dot.
int text_width(std::string_view text, int scale);

}  // namespace stavefix
