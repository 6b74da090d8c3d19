// warp_colour: the grey page's document steps, then one warp a channel, each
// channel's darkness stretched as the grey plane's, then each pixel moved to
// the grey page's tone. The warp is linear in the values it moves, so the
// mean of the warped channels is the warped grey wherever no channel passes
// black or white; where one does, the pixel's colour is drawn toward its
// grey until it fits, so that its mean stays the grey page's. The cleaner
// divides a pixel's brightness by its paper's, so a clean pixel's colour is
// scaled by the same ratio, as a scanner's white reference per channel would.
#include "pipeline/colour.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/brightness.hpp"
#include "core/diagnostics.hpp"
#include "core/parallel.hpp"
#include "pipeline/convert.hpp"
#include "warp/warp.hpp"

namespace stavefix {

namespace {

/// The pixel p (blue, green, red bytes) as grey + s d, channel by channel,
/// rounded: s the largest s <= 1 that keeps every channel within 0..255.
void fit_tone(unsigned char* p, int grey, const double d[3]) {
  double s = 1.0;
  for (int c = 0; c < 3; ++c) {
    if (grey + d[c] > 255.0) s = std::fmin(s, (255 - grey) / d[c]);
    else if (grey + d[c] < 0.0) s = std::fmin(s, grey / -d[c]);
  }
  for (int c = 0; c < 3; ++c) {
    const double v = grey + s * d[c];  // 0 .. 255, to the rounding
    p[c] = static_cast<unsigned char>(v <= 0.0 ? 0 : static_cast<int>(v + 0.5));
  }
}

/// The pixel (blue, green, red bytes) with the mean grey: its channels'
/// differences from their mean, fitted around grey (fit_tone). Most pixels
/// fit as they are (s 1): then in integers, three times each channel (a
/// third never rounds half way).
void to_grey_tone(unsigned char* p, int grey) {
  const int sum = p[0] + p[1] + p[2];
  const int t0 = 3 * (grey + p[0]) - sum, t1 = 3 * (grey + p[1]) - sum, t2 = 3 * (grey + p[2]) - sum;
  if (std::min({t0, t1, t2}) >= 0 && std::max({t0, t1, t2}) <= 765) {
    p[0] = static_cast<unsigned char>((2 * t0 + 3) / 6);
    p[1] = static_cast<unsigned char>((2 * t1 + 3) / 6);
    p[2] = static_cast<unsigned char>((2 * t2 + 3) / 6);
    return;
  }
  const double mean = sum / 3.0;
  const double d[3] = {p[0] - mean, p[1] - mean, p[2] - mean};
  fit_tone(p, grey, d);
}

/// The channel gains that make the page's paper neutral: over the pixels
/// of the box the cleaner made white (grey byte 255, rows w apart in grey),
/// each channel's sum against their mean. Each gain is at most 4 (a channel
/// nearly missing from the paper); 1 each without such pixels. The sums are
/// whole numbers, so their order (blocks on threads) does not change them.
void paper_gains(const Page& pg, const Box& box, const unsigned char* grey, int threads, double gain[3]) {
  const int w = box.width(), h = box.height();
  const int blocks = block_count(threads, 0, h, 16);
  std::vector<std::uint64_t> sums(4 * static_cast<std::size_t>(blocks), 0);
  parallel_blocks(
      threads, 0, h,
      [&](int i, int y0, int y1) {
        std::uint64_t s0 = 0, s1 = 0, s2 = 0, n = 0;
        for (int y = y0; y < y1; y++) {
          const unsigned char* p = pg.image[box.y0 + y] + 3 * static_cast<std::size_t>(box.x0);
          const unsigned char* g = grey + static_cast<std::size_t>(w) * static_cast<std::size_t>(y);
          for (int x = 0; x < w; x++, p += 3) {
            if (g[x] != 255) continue;
            s0 += p[0];
            s1 += p[1];
            s2 += p[2];
            ++n;
          }
        }
        std::uint64_t* to = &sums[4 * static_cast<std::size_t>(i)];
        to[0] = s0;
        to[1] = s1;
        to[2] = s2;
        to[3] = n;
      },
      16);
  std::uint64_t s[3] = {0, 0, 0};
  for (int i = 0; i < blocks; ++i)
    for (int c = 0; c < 3; ++c) s[c] += sums[4 * static_cast<std::size_t>(i) + c];
  const double mean = (static_cast<double>(s[0]) + static_cast<double>(s[1]) + static_cast<double>(s[2])) / 3.0;
  for (int c = 0; c < 3; ++c)
    gain[c] = mean > 0.0 ? mean / std::fmax(static_cast<double>(s[c]), mean / 4.0) : 1.0;
}

/// A clean pixel: the warped channels p (blue, green, red) with the paper
/// made neutral (gain), their colour (the differences from their mean)
/// scaled by the ratio of the clean grey byte to the pixel's warped mean,
/// as the cleaner's division scaled the grey (at most CLEAN_MAX_GAIN: where
/// the paper was too dark to divide by, the cleaner lifts dark pixels by
/// more than their brightness), then fitted around the grey byte.
void clean_colour(unsigned char* p, int grey, const double gain[3]) {
  const double q[3] = {p[0] * gain[0], p[1] * gain[1], p[2] * gain[2]};
  const double qmean = (q[0] + q[1] + q[2]) / 3.0;
  const int sum = p[0] + p[1] + p[2];
  const double ratio = sum > 0 ? std::fmin(3.0 * grey / sum, CLEAN_MAX_GAIN) : 1.0;
  const double d[3] = {ratio * (q[0] - qmean), ratio * (q[1] - qmean), ratio * (q[2] - qmean)};
  fit_tone(p, grey, d);
}

/// The box of the pixel buffer moved to its top-left corner, row by row from
/// the top (a row's new place is never below its old one).
void crop_pixels(Picture& pic, const Box& b) {
  const std::size_t bytes = 3 * static_cast<std::size_t>(b.width());
  for (int y = 0; y < b.height(); ++y)
    std::memmove(pic.image[y], pic.image[b.y0 + y] + 3 * static_cast<std::size_t>(b.x0), bytes);
}

}  // namespace

/// A grey page stays on the grey path even with --colour; a grey picture
/// has no colour to look for.
bool has_colour(const Picture& pg, int W, int H) {
  if (pg.image.channels == 1) return false;
  for (int y = 0; y < H; ++y) {
    const unsigned char* p = pg.image[y];
    for (int x = 0; x < W; ++x, p += 3)
      if (p[0] != p[1] || p[1] != p[2]) return true;
  }
  return false;
}

RunEnd warp_colour(Page& pg, const DocumentOptions& doc, int* W, int* H, Box* kept) {
  const int W0 = *W, H0 = *H;
  // The grey page's steps first; the channels are then warped whole and cut to its box.
  int w = W0, h = H0;
  Box box;
  DocumentOptions grey_doc = doc;
  grey_doc.bw = false;
  finish_document(pg, grey_doc, &w, &h, &box);
  pg.W = W0;
  pg.H = H0;
  const std::size_t cut = static_cast<std::size_t>(w);
  if (!pg.grey_store.reserve(cut * static_cast<std::size_t>(h))) {
    return print_end(-1, "Cannot allocate memory for a " + std::to_string(W0) + " x " + std::to_string(H0) +
                             " page");
  }
  unsigned char* grey = pg.grey_store.data();
  // The grey page's bytes, as its writers take them from zo.
  parallel_for(
      pg.threads, 0, h, [&](int y0, int y1) {
        for (int y = y0; y < y1; y++) brightness_row(pg.zo[y], grey + cut * static_cast<std::size_t>(y), w);
      },
      16);
  const DarknessStretch stretch = darkness_stretch(pg, pg.threads);
  float dark[256];  // a channel byte v as the grey plane takes the sum 3 v
  for (int v = 0; v < 256; ++v) dark[v] = stretch.of_sum(3 * v);
  for (int c = 0; c < 3; ++c) {
    parallel_for(
        pg.threads, 0, H0,
        [&](int y0, int y1) {
          for (int y = y0; y < y1; y++) {
            const unsigned char* p = pg.image[y] + c;
            float* z = pg.z[y];
            for (int x = 0; x < W0; x++, p += 3) z[x] = dark[*p];
          }
        },
        16);
    if (RunEnd end = warp(pg.z, pg.zo, pg.zx, pg.zy, W0, H0, WarpOptions{pg.threads, false}); end.ended())
      return end;
    parallel_for(
        pg.threads, 0, H0,
        [&](int y0, int y1) {
          for (int y = y0; y < y1; y++) {
            unsigned char* out = pg.image[y] + c;
            const float* zo = pg.zo[y];
            for (int x = 0; x < W0; x++, out += 3) *out = brightness_of(zo[x]);
          }
        },
        16);
  }
  double gain[3] = {1.0, 1.0, 1.0};
  if (doc.clean) paper_gains(pg, box, grey, pg.threads, gain);
  parallel_for(
      pg.threads, 0, h,
      [&](int y0, int y1) {
        for (int y = y0; y < y1; y++) {
          unsigned char* p = pg.image[box.y0 + y] + 3 * static_cast<std::size_t>(box.x0);
          const unsigned char* g = grey + cut * static_cast<std::size_t>(y);
          if (doc.clean)
            for (int x = 0; x < w; x++, p += 3) clean_colour(p, g[x], gain);
          else
            for (int x = 0; x < w; x++, p += 3) to_grey_tone(p, g[x]);
        }
      },
      16);
  if (w != W0 || h != H0) crop_pixels(pg, box);
  pg.W = *W = w;
  pg.H = *H = h;
  if (kept) *kept = box;
  return RunEnd{};
}

}  // namespace stavefix
