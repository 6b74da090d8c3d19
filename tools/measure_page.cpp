// measure_page: reports how level each stave of a (straightened) page is,
// measured against the page's truth file with a five-line comb.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "pagegen/measure.hpp"

int main(int argc, char** argv) {
  using namespace stavefix::pagegen;
  if (argc != 3 || std::strcmp(argv[1], "--help") == 0) {
    std::fprintf(argc == 2 ? stdout : stderr, "usage: measure_page page.bmp truth.json\n");
    return argc == 2 && std::strcmp(argv[1], "--help") == 0 ? 0 : 1;
  }
  Page page, truth;
  if (!read_page_bmp(argv[1], page)) {
    std::fprintf(stderr, "measure_page: cannot read %s\n", argv[1]);
    return 1;
  }
  if (!load_truth(argv[2], truth)) {
    std::fprintf(stderr, "measure_page: cannot read truth %s\n", argv[2]);
    return 1;
  }
  if (page.width != truth.width || page.height > truth.height) {
    std::fprintf(stderr, "measure_page: page %d x %d does not match truth %d x %d\n", page.width, page.height,
                 truth.width, truth.height);
    return 1;
  }
  MeasureOptions opt;
  // The reader trims equal numbers of rows from the top and bottom of a tall page.
  opt.row_shift = -0.5 * (truth.height - page.height);
  PageLevel lv = measure_level(page.grey.data(), page.width, page.height, truth, opt);
  for (size_t s = 0; s < lv.staves.size(); ++s) {
    const StaveLevel& st = lv.staves[s];
    std::printf("stave %zu: level %.3f columns %d rms %.3f p95 %.3f max %.3f\n", s, st.level, st.columns, st.rms,
                st.p95, st.max);
  }
  std::printf("all staves: rms %.3f p95 %.3f max %.3f\n", lv.rms, lv.p95, lv.max);
  return 0;
}
