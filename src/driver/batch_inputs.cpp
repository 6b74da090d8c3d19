// collect_inputs: command-line arguments to a list of input files.
#include "driver/batch_inputs.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

namespace stavefix {

namespace fs = std::filesystem;

namespace {

/// The extension of a name's last component ('.' included), lower case; empty without one.
std::string lower_extension(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot <= base) return "";
  std::string ext = name.substr(dot);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

/// name less its extension (of the last component).
std::string without_extension(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot <= base ? name : name.substr(0, dot);
}

/// Size and change time of a file; false when it cannot be stat'ed.
bool file_stamp(const std::string& path, InputFile* f) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  f->size = static_cast<long long>(st.st_size);
  f->mtime_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return true;
}

/// A path as one spelling for the same file (its folders resolved), for
/// telling one file named twice and the output folder inside an input.
std::string canonical(const std::string& path) {
  std::error_code ec;
  const fs::path p = fs::weakly_canonical(path, ec);
  return ec ? path : p.string();
}

/// The files below folder, their paths relative to it, in natural order;
/// hidden names and skip (canonical) left out.
void walk(const std::string& folder, const std::string& skip, std::vector<std::string>* rel,
          int* skipped) {
  const std::string skip_name = fs::path(skip).filename().string();
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    const std::string name = p.filename().string();
    std::error_code dec;
    const bool dir = it->is_directory(dec);
    // The output folder or file left out (its name first: resolving every path would cost).
    const bool output = !skip.empty() && name == skip_name && canonical(p.string()) == skip;
    if (name.empty() || name[0] == '.' || output) {
      if (dir) it.disable_recursion_pending();
      continue;
    }
    if (dir || !it->is_regular_file(dec)) continue;
    if (!has_page_extension(name)) {
      ++*skipped;
      continue;
    }
    rel->push_back(p.lexically_relative(folder).generic_string());
  }
  std::sort(rel->begin(), rel->end(), natural_less);
}

}  // namespace

bool has_page_extension(const std::string& name) {
  static const char* const exts[] = {".bmp", ".png", ".tif", ".tiff", ".jpg", ".jpeg", ".pdf"};
  const std::string ext = lower_extension(name);
  return std::any_of(std::begin(exts), std::end(exts), [&](const char* e) { return ext == e; });
}

/// Digit runs by value (leading zeros ignored, then the longer run first
/// for equal values), other bytes as they are.
bool natural_less(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      std::size_t i1 = i, j1 = j;
      while (i1 < a.size() && digit(a[i1])) ++i1;
      while (j1 < b.size() && digit(b[j1])) ++j1;
      std::size_t i0 = i, j0 = j;
      while (i0 + 1 < i1 && a[i0] == '0') ++i0;
      while (j0 + 1 < j1 && b[j0] == '0') ++j0;
      if (i1 - i0 != j1 - j0) return i1 - i0 < j1 - j0;
      const int c = a.compare(i0, i1 - i0, b, j0, j1 - j0);
      if (c != 0) return c < 0;
      if (i1 - i != j1 - j) return i1 - i > j1 - j;
      i = i1;
      j = j1;
      continue;
    }
    if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
    ++i;
    ++j;
  }
  return a.size() - i < b.size() - j;
}

/// Folders first walked, then stems made unique, in one pass over the list.
InputList collect_inputs(const std::vector<std::string>& args, const std::string& skip_folder) {
  InputList list;
  const std::string skip = skip_folder.empty() ? "" : canonical(skip_folder);
  std::set<std::string> seen;  // canonical paths taken
  auto add = [&](const std::string& path, const std::string& stem) {
    if (!seen.insert(canonical(path)).second) return;
    InputFile f;
    f.path = path;
    f.stem = stem;
    if (!file_stamp(path, &f)) return;  // gone since it was listed
    list.files.push_back(std::move(f));
  };
  for (const std::string& a : args) {
    struct stat st;
    if (::stat(a.c_str(), &st) != 0) {
      list.problem = "Cannot open " + a + ": " + std::strerror(errno);
      return list;
    }
    if (!S_ISDIR(st.st_mode)) {
      add(a, without_extension(fs::path(a).filename().string()));
      continue;
    }
    std::vector<std::string> rel;
    walk(a, skip, &rel, &list.skipped);
    const std::string folder = a.back() == '/' ? a : a + "/";
    for (const std::string& r : rel) add(folder + r, without_extension(r));
  }
  // Stems that meet keep their extensions; those are distinct, as the paths are.
  std::map<std::string, int> count;
  for (const InputFile& f : list.files) count[f.stem]++;
  for (InputFile& f : list.files)
    if (count[f.stem] > 1) {
      const std::string name = fs::path(f.path).filename().string();
      const std::size_t slash = f.stem.rfind('/');
      f.stem = (slash == std::string::npos ? "" : f.stem.substr(0, slash + 1)) + name;
    }
  // Files of one name from different folders named one by one: -2, -3 ... after the first.
  std::map<std::string, int> taken;
  for (InputFile& f : list.files)
    if (const int n = ++taken[f.stem]; n > 1) {
      f.stem += '-';
      f.stem += std::to_string(n);
    }
  return list;
}

}  // namespace stavefix
