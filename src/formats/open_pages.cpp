// open_pages: hands a file to the reader of the format its content names.
#include <cstdio>

#include "core/diagnostics.hpp"
#include "codec/page_source.hpp"

namespace stavefix {

/// One message for a file no reader here takes: missing, BMP or unknown.
std::unique_ptr<PageSource> open_pages(const char* path, const ReadOptions& options) {
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) {
    diag("Cannot open %s\n", path);
    return nullptr;
  }
  std::fclose(f);
  switch (sniff_file(path)) {
    case InFormat::png: return open_png(path, options);
    case InFormat::tiff: return open_tiff(path, options);
    case InFormat::jpeg: return open_jpeg(path, options);
    case InFormat::pdf: return open_pdf(path, options);
    case InFormat::bmp:
      diag("%s is a BMP file: the BMP reader takes it\n", path);
      return nullptr;
    default:
      diag("%s is not a BMP, PNG, TIFF, JPEG or PDF file\n", path);
      return nullptr;
  }
}

}  // namespace stavefix
