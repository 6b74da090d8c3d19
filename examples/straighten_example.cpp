// Draws a page of three bent five-line staves in memory, straightens it with
// libstavefix and says what it found; writes the result as a PGM when given
// a file name. Exit status 0 when the three staves come out level.
#include <cmath>
#include <cstdio>
#include <vector>

#include <stavefix/stavefix.hpp>

int main(int argc, char** argv) {
  const int W = 1200, H = 900;
  std::vector<unsigned char> page(static_cast<std::size_t>(W) * H, 255);
  for (int s = 0; s < 3; ++s) {
    for (int x = 100; x < W - 100; ++x) {
      const double bend = 9.0 * std::sin(3.14159265 * x / W) + 0.01 * x;  // a bow and a skew
      for (int line = 0; line < 5; ++line) {
        const int y = static_cast<int>(std::lround(200.0 + 250.0 * s + 12.0 * line + bend));
        page[static_cast<std::size_t>(y) * W + x] = 0;
        page[static_cast<std::size_t>(y + 1) * W + x] = 0;
      }
    }
  }

  stavefix::Straightener straightener;
  stavefix::StraightenOptions options;
  options.dpi = 150;
  const stavefix::StraightenResult r =
      straightener.straighten({page.data(), W, H, W, 1}, options);
  if (!r.ok()) {
    std::printf("failed: %s\n", r.message.c_str());
    return 1;
  }
  std::printf("stavefix %s: %d x %d page, %zu staves\n", stavefix::version(), r.width, r.height,
              r.page.staves.size());
  bool level = r.page.staves.size() == 3;
  for (const stavefix::StaveInfo& s : r.page.staves) {
    std::printf("stave %d: columns %d-%d, spacing %.1f px, %.2f px from level before, %.2f after\n",
                s.number, s.left, s.right, s.spacing, s.before, s.after_max);
    level = level && s.after_max < 1.0 && s.before > 5.0;
  }
  if (argc > 1) {
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f) return 1;
    std::fprintf(f, "P5\n%d %d\n255\n", r.width, r.height);
    std::fwrite(r.pixels.data(), 1, r.pixels.size(), f);
    if (std::fclose(f) != 0) return 1;
  }
  return level ? 0 : 1;
}
