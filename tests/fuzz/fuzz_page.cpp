// libFuzzer target for the whole page path on small pages: a fuzzed BMP through
// reading, detection, field, warp and writing, standard input closed.
#include <string>

#include "bmp/bmp.hpp"
#include "pipeline/pipeline.hpp"
#include "core/page.hpp"
#include "fuzz_common.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::close_stdin();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!fuzzing::store(data, size)) return 0;
  static const std::string out = fuzzing::input_path() + ".out.bmp";
  // One record for the whole process, reused input after input as in a series.
  static stavefix::Page pg;
  static stavefix::Detection det;
  int W = 0, H = 0;
  if (stavefix::read_bmp(fuzzing::input_path().c_str(), pg, &W, &H, 0) < 0) return 0;
  if (static_cast<long>(W) * H > 256 * 256) return 0;  // small pages keep the runs fast
  stavefix::Tilts tilts;
  tilts.given = size % 3 == 0;  // sometimes with a shear, from the input's own bytes
  tilts.left = tilts.given ? (data[size / 2] - 128) / 1000.0 : 0.0;
  tilts.right = tilts.given ? (data[size / 3] - 128) / 1000.0 : 0.0;
  // A stage that cannot go on ends the page with its status, cleanly.
  if (stavefix::straighten_page(pg, det, W, H, tilts).run != stavefix::PageRun::done) return 0;
  if (stavefix::write_bmp_8bit(out.c_str(), pg.image, W, H, 0) != 0) __builtin_trap();
  return 0;
}
