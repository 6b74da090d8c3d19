// The reader's tone measures, the contrast stretch of a faint scan, and
// finish_page, which ends every reader: share, stretch and trim.
// Luma and stretch use double precision in a fixed order for exact results.
#include "bmp/page_tone.hpp"

#include <cstddef>

#include "bmp/page_trim.hpp"
#include "core/page.hpp"

namespace stavefix {

/// Tallies bright pixels and the darkest luma of one row of blue, green, red.
void tally_row(const unsigned char* row, int width, int* bright, int* darkest) {
  for (int x = 0; x < width; ++x) {
    const unsigned char* p = row + 3 * x;
    const int luma = static_cast<int>(0.299 * p[2] + 0.587 * p[1] + 0.114 * p[0]);
    if (luma > 224) ++*bright;
    if (luma < *darkest) *darkest = luma;
  }
}

/// bright / (pixels / 100) in int arithmetic; below 100 pixels that divisor
/// would be 0, so small pictures use bright * 100 / pixels instead.
int bright_share(int bright, int pixel_count) {
  if (pixel_count >= 100) return bright / (pixel_count / 100);
  return bright * 100 / pixel_count;
}

/// Applies v = 255 - (255 - p) * 255 * 1.1 / (255 - darkest), truncated and
/// clamped at 0, through a table of the 256 byte values (same doubles, so
/// the same bits as evaluating it per byte).
void stretch_contrast(PixelRows pixels, int width, int height, int darkest) {
  unsigned char map[256];
  for (int p = 0; p < 256; ++p) {
    const double v = 255 - (255 - p) * 255 * 1.1 / (255 - darkest);
    const int t = static_cast<int>(v);
    map[p] = static_cast<unsigned char>(t < 0 ? 0 : t);
  }
  const std::size_t len = 3 * static_cast<std::size_t>(width);
  for (int y = 0; y < height; ++y) {
    unsigned char* row = pixels[y];
    for (std::size_t i = 0; i < len; ++i) row[i] = map[row[i]];
  }
}

/// Stretches only a page that is not already mostly paper and has no black
/// pixel, then trims; the margin must have passed check_margin.
int finish_page(PixelRows pixels, int width, int height, int bright, int darkest, int margin,
                int* out_width, int* out_height) {
  const int share = bright_share(bright, width * height);
  if (share <= 97 && darkest != 0) stretch_contrast(pixels, width, height, darkest);
  trim_page(pixels, width, height, margin, out_width, out_height);
  return share;
}

}  // namespace stavefix
