// save_file: a whole encoded file written through the BMP writers' safe
// output (temporary file beside the output, fsync, rename).
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/diagnostics.hpp"
#include "codec/page_writer.hpp"
#include "page_file/safe_output.hpp"

namespace stavefix {

/// perror's message names the output; the temporary file goes with the
/// OutFile when anything fails.
bool save_file(const std::string& path, const std::vector<unsigned char>& bytes) {
  OutFile out;
  if (!open_output(path.c_str(), &out)) {
    diag("%s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), out.f) != bytes.size() || !commit_output(&out)) {
    diag("%s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace stavefix
