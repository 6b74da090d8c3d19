// read_any: a page read as the tool reads it, for the report tools: BMP by
// the BMP reader, any other format decoded (a PDF's first page) and given the
// same tone and trim.
#pragma once

#include <memory>

#include "bmp/bmp.hpp"
#include "pipeline/convert.hpp"
#include "codec/page_source.hpp"

namespace stavefix {

/// Reads the page at path into pg; -1 on failure.
inline int read_any(const char* path, Page& pg, int* W, int* H) {
  if (sniff_file(path) == InFormat::bmp) return read_bmp(path, pg, W, H, 0);
  const std::unique_ptr<PageSource> src = open_pages(path, ReadOptions{});
  DecodedPage page;
  if (!src || !src->decode(0, &page) || !size_pixels(pg, page.width, page.height, page.channels)) return -1;
  return load_decoded_page(page, pg.image.base, static_cast<std::size_t>(pg.image.stride), 0, W, H,
                           pg.threads);
}

}  // namespace stavefix
