// The output checks: extension, folder, and two names for one file.
#include "formats/output_check.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace stavefix {

namespace {

struct PathParts {
  std::string folder;  // "." for a bare name
  std::string base;    // the last component
};

/// Folder and last component of a name.
PathParts split_path(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return {".", name};
  return {slash == 0 ? std::string("/") : name.substr(0, slash), name.substr(slash + 1)};
}

}  // namespace

bool output_format_of(const std::string& name, OutFormat* format, std::string* ext) {
  const std::string base = split_path(name).base;
  const std::size_t dot = base.rfind('.');
  ext->clear();
  if (dot == std::string::npos || dot == 0) {
    *format = OutFormat::bmp;
    return true;
  }
  *ext = base.substr(dot);
  std::string lower = *ext;
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (lower == ".bmp") *format = OutFormat::bmp;
  else if (lower == ".png") *format = OutFormat::png;
  else if (lower == ".tif" || lower == ".tiff") *format = OutFormat::tiff;
  else if (lower == ".pdf") *format = OutFormat::pdf;
  else if (lower == ".jpg" || lower == ".jpeg") *format = OutFormat::jpeg;
  else return false;
  return true;
}

const char* known_output_extensions() { return ".bmp, .png, .tif, .tiff, .jpg, .jpeg or .pdf"; }

/// A probe file made with mkstemp and removed at once: as root, access()
/// says yes to a read-only file system; creating a file tells the truth.
std::string output_folder_problem(const std::string& name) {
  const PathParts parts = split_path(name);
  const std::string& folder = parts.folder;
  if (parts.base.empty()) return "Cannot write " + name + ": it names a folder, not a file";
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0)
    return "Cannot write " + name + ": folder " + folder + " " +
           (errno == ENOENT ? "does not exist" : std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return "Cannot write " + name + ": " + folder + " is not a folder";
  if (::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return "Cannot write " + name + ": it is a folder";
  std::string probe = folder + "/.stavefix-probe-XXXXXX";
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) return "Cannot write " + name + ": " + std::strerror(errno) + " (folder " + folder + ")";
  ::close(fd);
  ::unlink(probe.c_str());
  return "";
}

bool same_output_file(const std::string& a, const std::string& b) {
  const PathParts pa = split_path(a), pb = split_path(b);
  if (pa.base != pb.base) return false;
  char ra[PATH_MAX], rb[PATH_MAX];
  if (::realpath(pa.folder.c_str(), ra) == nullptr || ::realpath(pb.folder.c_str(), rb) == nullptr)
    return pa.folder == pb.folder;
  return std::strcmp(ra, rb) == 0;
}

/// stat follows links, so a link to the input is the input.
bool is_input_file(const std::string& input, const std::string& output) {
  struct stat in, out;
  if (::stat(input.c_str(), &in) != 0) return false;
  if (::stat(output.c_str(), &out) == 0) return in.st_dev == out.st_dev && in.st_ino == out.st_ino;
  return same_output_file(input, output);
}

}  // namespace stavefix
