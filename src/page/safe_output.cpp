// Output files written under a temporary name and renamed into place, so a
// failed write neither leaves a partial file nor destroys an earlier output.
#include "page/safe_output.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <new>

namespace stavefix {

namespace {

/// The process umask, read without changing it for longer than two calls.
mode_t current_umask() {
  const mode_t m = ::umask(0);
  ::umask(m);
  return m;
}

/// Gives the stream a buffer of IO_BUFFER bytes when that much memory is
/// free; else it keeps stdio's own.
void set_buffer(OutFile* out) {
  out->buffer.reset(new (std::nothrow) char[IO_BUFFER]);
  if (out->buffer) std::setvbuf(out->f, out->buffer.get(), _IOFBF, IO_BUFFER);
}

/// Opens path itself, as fopen(path, "wb") does.
bool open_direct(const char* path, OutFile* out) {
  out->f = std::fopen(path, "wb");
  if (out->f != nullptr) set_buffer(out);
  return out->f != nullptr;
}

}  // namespace

/// Closes an output that was not committed and removes its temporary file.
OutFile::~OutFile() {
  if (f != nullptr) std::fclose(f);
  if (!temp.empty()) ::unlink(temp.c_str());
}

/// Chooses between a direct write (devices, pipes, odd names) and a
/// temporary file beside the output; a new output gets 0666 & ~umask as
/// fopen would give it, an existing one keeps its mode.
bool open_output(const char* path, OutFile* out) {
  out->path = path;
  struct stat st;
  const bool exists = ::stat(path, &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) return open_direct(path, out);
  if (out->path.empty() || out->path.back() == '/') return open_direct(path, out);
  struct stat lst;
  if (::lstat(path, &lst) == 0 && S_ISLNK(lst.st_mode)) {
    // Write through the link to its target; a dangling link is left to fopen.
    if (!exists) return open_direct(path, out);
    char resolved[PATH_MAX];
    if (::realpath(path, resolved) == nullptr) return open_direct(path, out);
    out->path = resolved;
  }
  const mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~current_umask());

  const std::size_t slash = out->path.rfind('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  std::string temp = out->path.substr(0, base) + "." + out->path.substr(base) + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  out->temp = temp;
  (void)::fchmod(fd, mode);  // on failure the file stays 0600, which is safe
  out->f = ::fdopen(fd, "wb");
  if (out->f == nullptr) {
    const int err = errno;
    ::close(fd);
    ::unlink(out->temp.c_str());
    out->temp.clear();
    errno = err;
    return false;
  }
  set_buffer(out);
  return true;
}

/// Flushes (and for a temporary file syncs) the data, checks every step and
/// renames the temporary file over the output only when all succeeded.
bool commit_output(OutFile* out) {
  bool ok = std::fflush(out->f) == 0 && std::ferror(out->f) == 0;
  if (ok && !out->temp.empty()) ok = ::fsync(::fileno(out->f)) == 0;
  if (std::fclose(out->f) != 0) ok = false;
  out->f = nullptr;
  if (!out->temp.empty()) {
    if (ok) ok = std::rename(out->temp.c_str(), out->path.c_str()) == 0;
    if (!ok) ::unlink(out->temp.c_str());
    out->temp.clear();
  }
  return ok;
}

}  // namespace stavefix
