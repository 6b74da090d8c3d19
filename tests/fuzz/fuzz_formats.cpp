// libFuzzer target for the PNG, TIFF, JPEG and PDF readers: arbitrary bytes
// as a file, dispatched by their magic bytes. Every page a source claims is
// decoded; a page must be refused or come out within the limits.
#include "codec/page_source.hpp"
#include "fuzz_common.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::close_stdin();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!fuzzing::store(data, size)) return 0;
  stavefix::ReadOptions options;
  options.max_side = 512;  // small pages keep each input fast
  options.max_pages = 4;
  auto src = stavefix::open_pages(fuzzing::input_path().c_str(), options);
  if (!src) return 0;
  if (src->page_count() < 1 || src->page_count() > options.max_pages) __builtin_trap();
  for (int k = 0; k < src->page_count(); ++k) {
    stavefix::DecodedPage page;
    if (src->decode(k, &page)) {
      if (page.width < 1 || page.height < 1 || page.width > 512 || page.height > 512) __builtin_trap();
      if (page.bgr.size() != static_cast<std::size_t>(page.channels) * page.width * page.height) __builtin_trap();
    } else if (!page.bgr.empty()) {
      __builtin_trap();  // a refused page holds nothing
    }
  }
  return 0;
}
