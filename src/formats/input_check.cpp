// input_problem: the checks a user's first mistakes meet, each with the file
// name and the reason in one line.
#include "formats/input_check.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "codec/page_source.hpp"

namespace stavefix {

namespace {

/// Names a few formats that people take for pictures of pages, by their
/// first bytes; nullptr for any other content.
const char* known_other_format(const unsigned char* h, std::size_t n) {
  if (n >= 6 && (std::memcmp(h, "GIF87a", 6) == 0 || std::memcmp(h, "GIF89a", 6) == 0)) return "GIF";
  if (n >= 12 && std::memcmp(h, "RIFF", 4) == 0 && std::memcmp(h + 8, "WEBP", 4) == 0) return "WebP";
  if (n >= 12 && std::memcmp(h + 4, "ftyp", 4) == 0 &&
      (std::memcmp(h + 8, "heic", 4) == 0 || std::memcmp(h + 8, "heix", 4) == 0 ||
       std::memcmp(h + 8, "mif1", 4) == 0))
    return "HEIF";
  if (n >= 12 && std::memcmp(h + 4, "ftypavif", 8) == 0) return "AVIF";
  if (n >= 12 && std::memcmp(h, "\0\0\0\x0cjP  ", 8) == 0) return "JPEG 2000";
  if (n >= 2 && h[0] == 'P' && h[1] >= '1' && h[1] <= '7') return "PNM (PBM, PGM, PPM)";
  if (n >= 4 && std::memcmp(h, "8BPS", 4) == 0) return "Photoshop";
  if (n >= 4 && std::memcmp(h, "PK\x03\x04", 4) == 0) return "ZIP";
  if (n >= 4 && std::memcmp(h, "AT&T", 4) == 0) return "DjVu";
  return nullptr;
}

}  // namespace

/// stat first (missing, folder, empty), then the first bytes (format).
std::string input_problem(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0)
    return "Cannot open " + path + ": " + std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return "Cannot read " + path + ": it is a folder, not a file";
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return "Cannot open " + path + ": " + std::strerror(errno);
  unsigned char head[16];
  const std::size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  if (n == 0) return "Cannot read " + path + ": the file is empty";
  if (sniff_format(head, n) != InFormat::unknown) return "";
  const char* other = known_other_format(head, n);
  const std::string what = other ? std::string("a ") + other + " file" : "not a picture it knows";
  return "Cannot read " + path + ": " + what + "; stavefix reads BMP, PNG, TIFF, JPEG and PDF";
}

}  // namespace stavefix
