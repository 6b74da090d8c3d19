// libFuzzer target for the BMP reader: arbitrary bytes as a file. The reader
// must refuse or decode every input without leaving its buffers, never end
// the run, and never size its buffer beyond LINEPIX x LINEPIX.
#include "bmp/bmp.hpp"
#include "core/page.hpp"

#include <cstddef>
#include "fuzz_common.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::close_stdin();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!fuzzing::store(data, size)) return 0;
  static stavefix::Page pg;  // reused input after input, as in a series
  int W = -7, H = -7;
  const int r = stavefix::read_bmp(fuzzing::input_path().c_str(), pg, &W, &H, 0);
  if (r >= 0 && (W < 1 || H < 1 || W > stavefix::LINEPIX || H > stavefix::LINEPIX)) __builtin_trap();
  if (r < 0 && (W != -7 || H != -7)) __builtin_trap();  // failure must not write the sizes
  const std::size_t most = 3 * static_cast<std::size_t>(stavefix::LINEPIX) * stavefix::LINEPIX;
  if (pg.pixel_store.size() > most) __builtin_trap();
  return 0;
}
