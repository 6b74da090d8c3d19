// Reading a --show picture back in tests: colours at a pixel and text drawn
// with the picture's font, read by matching glyphs dot by dot.
#pragma once

#include <cstring>
#include <string>

#include "pipeline/show_font.hpp"
#include "codec/page_source.hpp"

namespace showpic {

// True when picture pixel (x, y) has colour bgr; false off the picture.
inline bool is(const stavefix::DecodedPage& p, int x, int y, const unsigned char bgr[3]) {
  if (x < 0 || y < 0 || x >= p.width || y >= p.height) return false;
  return std::memcmp(&p.bgr[3 * (static_cast<std::size_t>(y) * p.width + x)], bgr, 3) == 0;
}

// Colour pixels in columns x0..x1-1 of rows y0..y1-1.
inline int count(const stavefix::DecodedPage& p, int x0, int y0, int x1, int y1, const unsigned char bgr[3]) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += is(p, x, y, bgr);
  return n;
}

// The character of `alphabet` whose glyph, drawn at `scale` with its corner
// at (x, y), matches the picture at the middle of every font dot; 0 if none.
inline char glyph_at(const stavefix::DecodedPage& p, int x, int y, int scale, const unsigned char bgr[3],
                     const std::string& alphabet) {
  for (char c : alphabet) {
    const unsigned char* g = stavefix::glyph(c);
    bool same = true;
    for (int r = 0; r < stavefix::GLYPH_H && same; ++r)
      for (int k = 0; k < stavefix::GLYPH_W && same; ++k)
        same = ((g[r] >> (4 - k)) & 1) == is(p, x + k * scale + scale / 2, y + r * scale + scale / 2, bgr);
    if (same) return c;
  }
  return 0;
}

// The text drawn in colour bgr at `scale` within columns x0..x1-1 and rows
// y0..y1-1, its glyphs' top row being the highest coloured row; empty when
// the first glyph matches no character of `alphabet`, and "?" marks a later
// glyph that matches none.
inline std::string read_text(const stavefix::DecodedPage& p, int x0, int y0, int x1, int y1, int scale,
                             const unsigned char bgr[3], const std::string& alphabet) {
  int top = -1, left = x1;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (is(p, x, y, bgr)) {
        if (top < 0) top = y;
        if (x < left) left = x;
      }
  if (top < 0) return "";
  // The first glyph's corner: its leftmost dot may lie in any of its columns.
  int ox = -1;
  char c = 0;
  for (int k = 0; k < stavefix::GLYPH_W && c == 0; ++k) {
    ox = left - k * scale;
    c = glyph_at(p, ox, top, scale, bgr, alphabet);
  }
  if (c == 0) return "";
  std::string text(1, c);
  const int advance = stavefix::GLYPH_ADVANCE * scale;
  for (ox += advance; ox < x1 && count(p, ox, top, x1, top + stavefix::GLYPH_H * scale, bgr) > 0; ox += advance) {
    c = glyph_at(p, ox, top, scale, bgr, alphabet);
    text += c != 0 ? c : '?';
  }
  return text;
}

}  // namespace showpic
