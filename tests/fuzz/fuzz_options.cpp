// libFuzzer target for the whole page path with every option: a fuzzed file
// of any format the tool reads, through the library's Straightener with the
// options its bytes choose (--colour, --clean, --bw, --crop sheet or music,
// --upright, tilts, one or two threads), standard input closed.
#include <stavefix/stavefix.hpp>

#include <memory>

#include "codec/page_source.hpp"
#include "fuzz_common.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::close_stdin();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || !fuzzing::store(data, size)) return 0;
  stavefix::ReadOptions read;
  read.max_side = 400;  // small pages keep the runs fast
  read.max_pages = 2;
  std::unique_ptr<stavefix::PageSource> src = stavefix::open_pages(fuzzing::input_path().c_str(), read);
  if (!src) return 0;
  static stavefix::DecodedPage page;
  if (!src->decode(0, &page)) return 0;
  // The options from two of the input's own bytes, so that any seed tries them.
  const unsigned bits = data[size - 1] ^ (data[size / 2] << 8);
  stavefix::StraightenOptions o;
  o.threads = 1 + (bits & 1);
  o.colour = (bits >> 1) & 1;
  o.clean = (bits >> 2) & 1;
  o.bw = !o.colour && ((bits >> 3) & 1);  // black and white has no colour: refused with it
  o.crop = static_cast<stavefix::CropTo>(((bits >> 4) & 3) % 3);
  o.upright = (bits >> 6) & 1;
  o.show = (bits >> 7) & 1;
  o.tilt = (bits >> 8) & 1;
  o.tilt_left = o.tilt ? static_cast<int>((bits >> 9) & 31) - 15 : 0;
  o.tilt_right = o.tilt ? static_cast<int>((bits >> 12) & 15) - 7 : 0;
  const stavefix::ImageView view{page.bgr.data(), page.width, page.height,
                                 static_cast<std::ptrdiff_t>(page.width) * page.channels, page.channels};
  // One Straightener for the process, reused input after input as in a series.
  static stavefix::Straightener straightener;
  static stavefix::StraightenResult result;
  straightener.straighten(view, o, &result);
  // A result is a whole page or none: a status that is not ok has no pixels.
  if (!result.ok() && !result.pixels.empty()) __builtin_trap();
  if (result.ok() && result.pixels.size() != static_cast<std::size_t>(result.width) * result.height * result.channels)
    __builtin_trap();
  return 0;
}
