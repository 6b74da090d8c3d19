// The reader's tone measures, the contrast stretch of a faint scan, and
// finish_page, which ends every reader: share, stretch and trim.
// Luma and stretch use double precision in a fixed order for exact results.
#include "page_file/page_tone.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "core/page.hpp"
#include "core/parallel.hpp"
#include "page_file/page_trim.hpp"

namespace stavefix {

namespace {

// The three products of the luma, 0.299 * red, 0.587 * green and 0.114 *
// blue, for every byte value: the same doubles a pixel's own products give,
// so summing them in the same order gives the same luma.
struct LumaTerms {
  double red[256], green[256], blue[256];
  int grey[256];  // the luma of a grey pixel (three equal bytes), summed the same way
  LumaTerms() {
    for (int v = 0; v < 256; ++v) {
      red[v] = 0.299 * v;
      green[v] = 0.587 * v;
      blue[v] = 0.114 * v;
      grey[v] = static_cast<int>(red[v] + green[v] + blue[v]);
    }
  }
};

const LumaTerms& luma_terms() {
  static const LumaTerms t;
  return t;
}

}  // namespace

/// Tallies bright pixels and the darkest luma of one row of blue, green, red.
/// The luma is 0.299 red + 0.587 green + 0.114 blue in double, summed left to
/// right and truncated; its products come from a table (luma_terms).
void tally_row(const unsigned char* row, int width, int* bright, int* darkest) {
  const LumaTerms& t = luma_terms();
  // Counted in locals: the row's bytes may alias the counts, which would
  // send every pixel's count through memory.
  int n = 0, low = *darkest;
  for (int x = 0; x < width; ++x) {
    const unsigned char* p = row + 3 * x;
    const int luma = p[0] == p[1] && p[1] == p[2]
                         ? t.grey[p[0]]
                         : static_cast<int>(t.red[p[2]] + t.green[p[1]] + t.blue[p[0]]);
    n += luma > 224;
    low = luma < low ? luma : low;
  }
  *bright += n;
  *darkest = low;
}

/// The grey pixel's luma from the same table the colour row takes for three
/// equal bytes, so a grey file and its 24-bit copy tally alike.
void tally_grey_row(const unsigned char* row, int width, int* bright, int* darkest) {
  const LumaTerms& t = luma_terms();
  int n = 0, low = *darkest;  // in locals, as in tally_row
  for (int x = 0; x < width; ++x) {
    const int luma = t.grey[row[x]];
    n += luma > 224;
    low = luma < low ? luma : low;
  }
  *bright += n;
  *darkest = low;
}

/// tally_rows: blocks of rows on threads, each with its own counts; counts
/// and minima do not depend on the order they are gathered in.
void tally_rows(PixelRows pixels, int width, int height, int threads, int* bright, int* darkest) {
  const int n = block_count(threads, 0, height, 64);
  std::vector<int> b(static_cast<std::size_t>(n), 0), d(static_cast<std::size_t>(n), 255);
  parallel_blocks(
      threads, 0, height,
      [&](int i, int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
          if (pixels.channels == 1) tally_grey_row(pixels[y], width, &b[i], &d[i]);
          else tally_row(pixels[y], width, &b[i], &d[i]);
        }
      },
      64);
  for (int i = 0; i < n; ++i) {
    *bright += b[i];
    *darkest = std::min(*darkest, d[i]);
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
/// the same bits as evaluating it per byte); blocks of rows on threads.
void stretch_contrast(PixelRows pixels, int width, int height, int darkest, int threads) {
  unsigned char map[256];
  for (int p = 0; p < 256; ++p) {
    const double v = 255 - (255 - p) * 255 * 1.1 / (255 - darkest);
    const int t = static_cast<int>(v);
    map[p] = static_cast<unsigned char>(t < 0 ? 0 : t);
  }
  const std::size_t len = static_cast<std::size_t>(pixels.channels) * static_cast<std::size_t>(width);
  parallel_for(
      threads, 0, height,
      [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
          unsigned char* row = pixels[y];
          for (std::size_t i = 0; i < len; ++i) row[i] = map[row[i]];
        }
      },
      64);
}

/// Stretches only a page that is not already mostly paper and has no black
/// pixel, then trims; the margin must have passed check_margin.
int finish_page(PixelRows pixels, int width, int height, int bright, int darkest, int margin,
                int* out_width, int* out_height, int threads) {
  const int share = bright_share(bright, width * height);
  if (share <= 97 && darkest != 0) stretch_contrast(pixels, width, height, darkest, threads);
  trim_page(pixels, width, height, margin, out_width, out_height);
  return share;
}

}  // namespace stavefix
