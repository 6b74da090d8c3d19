// Input format by content: the magic bytes at the start of a file.
#include <cstdio>
#include <cstring>
#include <memory>

#include "codec/page_source.hpp"

namespace stavefix {

/// PNG signature, TIFF byte-order mark with 42 (classic) or 43 (BigTIFF),
/// JPEG start-of-image and marker, "%PDF-" and "BM".
InFormat sniff_format(const unsigned char* head, std::size_t n) {
  static const unsigned char png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (n >= 8 && std::memcmp(head, png, 8) == 0) return InFormat::png;
  if (n >= 4 && ((head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) && head[3] == 0) ||
                 (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43))))
    return InFormat::tiff;
  if (n >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return InFormat::jpeg;
  if (n >= 5 && std::memcmp(head, "%PDF-", 5) == 0) return InFormat::pdf;
  if (n >= 2 && head[0] == 'B' && head[1] == 'M') return InFormat::bmp;
  return InFormat::unknown;
}

/// Reads up to 8 bytes; a file that cannot be opened is unknown.
InFormat sniff_file(const char* path) {
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return InFormat::unknown;
  unsigned char head[8];
  const std::size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  return sniff_format(head, n);
}

/// Names as the messages print them.
const char* format_name(InFormat f) {
  switch (f) {
    case InFormat::bmp: return "BMP";
    case InFormat::png: return "PNG";
    case InFormat::tiff: return "TIFF";
    case InFormat::jpeg: return "JPEG";
    case InFormat::pdf: return "PDF";
    default: return "unknown";
  }
}

}  // namespace stavefix
