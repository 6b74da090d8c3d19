// before_after: two pages side by side, each shrunk by a whole factor with a
// box filter, written as one grey PNG: the README's picture of the demo page.
//
//   usage: before_after before.bmp after.bmp out.png [factor]
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bmp/bmp.hpp"
#include "core/page.hpp"
#include "codec/page_writer.hpp"

using namespace stavefix;

namespace {

/// The page read as the tool reads it, as grey rows W bytes apart.
bool load(const char* path, std::vector<unsigned char>* grey, int* W, int* H) {
  Page pg;
  if (read_bmp(path, pg, W, H, 0) < 0) return false;
  grey->resize(static_cast<std::size_t>(*W) * *H);
  for (int y = 0; y < *H; ++y)
    for (int x = 0; x < *W; ++x) (*grey)[static_cast<std::size_t>(y) * *W + x] = pg.image[y][pg.image.channels * x + pg.image.channels / 2];
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: before_after before.bmp after.bmp out.png [factor]\n");
    return 2;
  }
  const int f = argc > 4 ? std::atoi(argv[4]) : 4;
  if (f < 1 || f > 64) return 2;
  std::vector<unsigned char> a, b;
  int wa = 0, ha = 0, wb = 0, hb = 0;
  if (!load(argv[1], &a, &wa, &ha) || !load(argv[2], &b, &wb, &hb)) return 1;
  std::fprintf(stderr, "\n");
  const int gap = 8;
  const int w1 = wa / f, w2 = wb / f, h = (ha > hb ? ha : hb) / f;
  const int W = w1 + gap + w2;
  std::vector<unsigned char> out(static_cast<std::size_t>(W) * h, 255);
  const struct {
    const std::vector<unsigned char>& g;
    int w, h, left, cols;
  } parts[2] = {{a, wa, ha, 0, w1}, {b, wb, hb, w1 + gap, w2}};
  for (const auto& p : parts)
    for (int y = 0; y < h && (y + 1) * f <= p.h; ++y)
      for (int x = 0; x < p.cols; ++x) {
        int sum = 0;
        for (int dy = 0; dy < f; ++dy)
          for (int dx = 0; dx < f; ++dx)
            sum += p.g[static_cast<std::size_t>(y * f + dy) * p.w + x * f + dx];
        out[static_cast<std::size_t>(y) * W + p.left + x] = static_cast<unsigned char>(sum / (f * f));
      }
  auto writer = make_page_writer(OutFormat::png, argv[3]);
  if (!writer->add_page(GreyPage{out.data(), W, h, static_cast<std::size_t>(W), 0}) || !writer->commit())
    return 1;
  return 0;
}
