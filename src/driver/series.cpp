// Input and output names of a run: a numbered series and numbered outputs.
#include "driver/series.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace stavefix {

namespace {

/// Start of the last component of a path (after its last '/').
std::size_t last_component(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

/// True for an existing file that is not a folder.
bool is_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

/// counter zero-padded to width digits; it takes more when it outgrows them.
std::string format_counter(long counter, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*ld", width, counter);
  return buf;
}

/// Where the extension of name starts ('.' included), or npos: a dot that
/// starts the last component ("dir/.out") is no extension.
std::size_t extension_start(const std::string& name) {
  const std::size_t base = last_component(name);
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot <= base ? std::string::npos : dot;
}

/// Two extensions that differ at most in case (".jpg", ".JPG").
bool same_extension(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

/// split_series: only the last component counts, so a folder's digits never do.
bool split_series(const std::string& name, Series& s, std::string& tail) {
  const std::size_t base = last_component(name);
  std::size_t end = name.size(), first = end;
  while (first > base && name[first - 1] >= '0' && name[first - 1] <= '9') first--;
  if (first == end) {
    // No digits at the end: the tail is the component from its first digit on.
    std::size_t d = base;
    while (d < end && !(name[d] >= '0' && name[d] <= '9')) d++;
    tail = name.substr(d);
    return false;
  }
  tail = name.substr(first);
  s.prefix = name.substr(0, first);
  s.width = static_cast<int>(end - first);
  s.counter = 0;
  if (s.width > 4) return false;
  for (std::size_t i = first; i < end; i++) s.counter = s.counter * 10 + (name[i] - '0');
  return true;
}

const std::vector<std::string>& series_extensions() {
  static const std::vector<std::string> ext = {".bmp", ".png", ".tif", ".tiff", ".jpg", ".jpeg",
                                               ".pdf", ".BMP", ".PNG", ".TIF", ".TIFF", ".JPG",
                                               ".JPEG", ".PDF"};
  return ext;
}

/// The file of number k with the series' extension in either case (page1.jpg,
/// then page2.JPG); empty when there is none.
std::string series_page(const Series& s, long k, const std::string& extension) {
  const std::string base = s.prefix + format_counter(k, s.width);
  std::string in = base + extension;
  if (is_file(in)) return in;
  for (const std::string& ext : series_extensions())
    if (ext != extension && same_extension(ext, extension) && is_file(base + ext)) return base + ext;
  return "";
}

/// find_series_pages: stat only, so the series is known before any page is read.
std::vector<std::string> find_series_pages(const Series& s, std::string* extension) {
  std::vector<std::string> pages;
  extension->clear();
  for (const std::string& ext : series_extensions())
    if (is_file(s.prefix + format_counter(s.counter, s.width) + ext)) {
      *extension = ext;
      break;
    }
  if (extension->empty()) return pages;
  for (long k = s.counter;; k++) {
    std::string in = series_page(s, k, *extension);
    if (in.empty()) break;
    pages.push_back(std::move(in));
  }
  return pages;
}

/// Reads the series' folder once: every name of prefix, digits and the
/// extension (either case) whose number is past `after`.
std::vector<long> later_series_numbers(const Series& s, long after, const std::string& extension) {
  std::vector<long> found;
  const std::size_t base = last_component(s.prefix);
  const std::string folder = base == 0 ? "." : s.prefix.substr(0, base);
  const std::string stem = s.prefix.substr(base);
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return found;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name.size() <= stem.size() + extension.size() || name.compare(0, stem.size(), stem) != 0) continue;
    const std::string ext = name.substr(name.size() - extension.size());
    const std::string digits = name.substr(stem.size(), name.size() - stem.size() - ext.size());
    if (!same_extension(ext, extension) || digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
      continue;
    const long k = std::stol(digits);
    if (k > after && format_counter(k, s.width) == digits &&
        is_file(s.prefix + digits + ext))
      found.push_back(k);
  }
  ::closedir(dir);
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

std::string numbered_name(const std::string& name, long k, int width,
                          const std::string& default_ext) {
  const std::size_t dot = extension_start(name);
  if (dot == std::string::npos) return name + format_counter(k, width) + default_ext;
  return name.substr(0, dot) + format_counter(k, width) + name.substr(dot);
}

int counter_width(long last) {
  int digits = 1;
  for (long v = last; v >= 10; v /= 10) digits++;
  return digits < 3 ? 3 : digits;
}

}  // namespace stavefix
