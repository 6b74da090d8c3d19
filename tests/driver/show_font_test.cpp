// The --show font: every character the picture writes has a glyph of its
// own, glyphs tell the characters apart, and text widths add up.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pipeline/show_font.hpp"

using namespace stavefix;

TEST(ShowFont, EveryCharacterOfTheCaptionHasItsOwnGlyph) {
  const std::string chars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz()-.:/,= ";
  for (char c : chars) EXPECT_TRUE(has_glyph(c)) << c;
  EXPECT_FALSE(has_glyph('#'));
  EXPECT_EQ(std::memcmp(glyph('#'), glyph('?'), GLYPH_H), 0);  // the stand-in
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const unsigned char* g = glyph(chars[i]);
    for (int r = 0; r < GLYPH_H; ++r) EXPECT_EQ(g[r] & ~0x1F, 0) << chars[i] << " row " << r;  // 5 columns
    for (std::size_t j = i + 1; j < chars.size(); ++j)
      EXPECT_NE(std::memcmp(g, glyph(chars[j]), GLYPH_H), 0) << chars[i] << " and " << chars[j];
  }
}

TEST(ShowFont, TextWidthIsGlyphsAndGapsTimesTheScale) {
  struct Case {
    const char* text;
    int scale, width;
  } cases[] = {{"", 3, 0}, {"7", 1, 5}, {"12", 1, 11}, {"12", 4, 44}, {"detect 8", 2, 94}};
  for (const Case& c : cases) EXPECT_EQ(text_width(c.text, c.scale), c.width) << c.text << " x" << c.scale;
}
