// Scanning effects of a generated page: gaussian blur of the ink, grey paper,
// faint ink (or a photo's tone) and noise, then rounding to bytes.
#include <algorithm>
#include <cmath>
#include <optional>

#include "pagegen/internal.hpp"

namespace stavefix::pagegen {

// Blurs the plane in place with a gaussian of the given sigma, and leaves it untouched when sigma
// is zero or less. The kernel reaches ceil(3 sigma) pixels each way: sigma 1.2 gives radius 4 and
// 9 weights.
void blur_plane(std::vector<float>& plane, int width, int height, double sigma) {
  if (sigma <= 0.0) return;
  int radius = static_cast<int>(std::ceil(3.0 * sigma));
  std::vector<double> kern(2 * radius + 1);
  double sum = 0.0;
  for (int i = -radius; i <= radius; ++i) sum += kern[i + radius] = std::exp(-0.5 * i * i / (sigma * sigma));
  // The weights are scaled to sum to 1, so an even area keeps its level and only edges soften.
  for (double& k : kern) k /= sum;
  // Separable: rows, then columns; the edge pixel repeats beyond the page.
  std::vector<float> line(std::max(width, height));
  for (int y = 0; y < height; ++y) {
    float* row = &plane[static_cast<size_t>(y) * width];
    for (int x = 0; x < width; ++x) {
      double acc = 0.0;
      // Clamping the index repeats the edge pixel: with width 100 and radius 4, column 98 reads
      // columns 94 to 99, and column 99 stands in for 100 to 102.
      for (int i = -radius; i <= radius; ++i) acc += kern[i + radius] * row[std::clamp(x + i, 0, width - 1)];
      line[x] = static_cast<float>(acc);
    }
    // The row is written back only after all of it is blurred, because each output pixel needs the
    // row's unblurred neighbours.
    std::copy(line.begin(), line.begin() + width, row);
  }
  std::vector<float> colbuf(height);
  for (int x = 0; x < width; ++x) {
    // The column is copied out first for the same reason, since the loop below overwrites the
    // plane as it goes.
    for (int y = 0; y < height; ++y) colbuf[y] = plane[static_cast<size_t>(y) * width + x];
    for (int y = 0; y < height; ++y) {
      double acc = 0.0;
      for (int i = -radius; i <= radius; ++i) acc += kern[i + radius] * colbuf[std::clamp(y + i, 0, height - 1)];
      plane[static_cast<size_t>(y) * width + x] = static_cast<float>(acc);
    }
  }
}

// Maps each pixel's ink cover to a grey byte in the same row-major order, so grey ends up the size
// of cover. Noise is drawn from a generator seeded by p.seed alone, so the same parameters give
// the same bytes.
void scan_to_grey(const PageParams& p, const std::vector<float>& cover, std::vector<std::uint8_t>& grey) {
  grey.resize(cover.size());
  Rng r(p.seed ^ (0xD15EA5E5ull << 16));
  r.next();
  const double paper = p.paper, ink = p.ink;
  std::optional<PhotoTone> tone;
  if (photo_effects(p)) tone.emplace(p);
  const size_t W = static_cast<size_t>(p.width);
  for (size_t i = 0; i < cover.size(); ++i) {
    double v = tone ? tone->grey(static_cast<int>(i % W), static_cast<int>(i / W), cover[i])
                    : paper - (paper - ink) * cover[i];
    // The shadow scales the tone before noise is added, so the noise keeps its strength inside the
    // band.
    if (p.band > 0.0) v *= band_light(p, static_cast<int>(i / W));
    if (p.noise > 0.0) v += p.noise * r.gauss();
    // The value is rounded, then clamped to a byte: 260.4 gives 255, and -3 gives 0.
    grey[i] = static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
  }
}

}  // namespace stavefix::pagegen
