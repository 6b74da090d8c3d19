// Output files written unnamed (or under a temporary name) and renamed into
// place, so a failed or interrupted write neither leaves a partial file nor
// destroys an earlier output.
#include "page_file/safe_output.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>

namespace stavefix {

namespace {

// Temporary names that exist now, for remove_temporary_outputs: a fixed
// table, since a signal handler may read it at any moment (it neither locks
// nor allocates). A slot is free (0), being filled (1) or holds a name (2).
// More outputs at once than slots only lose the removal on a signal.
constexpr int SLOTS = 16;
struct Slot {
  std::atomic<int> state{0};
  char path[PATH_MAX];
};
Slot slots[SLOTS];

/// Puts name in a free slot; -1 when none is free or the name is too long.
int hold_name(const std::string& name) {
  if (name.size() >= PATH_MAX) return -1;
  for (int i = 0; i < SLOTS; ++i) {
    int expected = 0;
    if (!slots[i].state.compare_exchange_strong(expected, 1)) continue;
    std::memcpy(slots[i].path, name.c_str(), name.size() + 1);
    slots[i].state.store(2);
    return i;
  }
  return -1;
}

/// Frees a slot taken by hold_name.
void drop_name(int* slot) {
  if (*slot >= 0) slots[*slot].state.store(0);
  *slot = -1;
}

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

/// A hidden name beside the output for its temporary file: ".name.XXXXXX".
std::string temporary_name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(0, base) + "." + path.substr(base) + ".XXXXXX";
}

/// The folder of path, for O_TMPFILE.
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

/// An unnamed file in path's folder with the given mode; -1 where the file
/// system has none (or any other failure: the named way is tried then).
int open_unnamed(const std::string& path, mode_t mode) {
#ifdef O_TMPFILE
  return ::open(folder_of(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
#else
  (void)path;
  (void)mode;
  return -1;
#endif
}

/// Gives the unnamed file fd a temporary name beside path (*temp), held in
/// the removal list (*slot) from before it exists. False with errno set.
bool name_unnamed(int fd, const std::string& path, std::string* temp, int* slot) {
  std::random_device rd;
  std::mt19937 rng(rd());
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  const std::string pattern = temporary_name(path);
  char proc[64];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  for (int tries = 0; tries < 100; ++tries) {
    std::string name = pattern;
    for (std::size_t i = name.size() - 6; i < name.size(); ++i) name[i] = letters[rng() % (sizeof letters - 1)];
    *slot = hold_name(name);
    int st = ::linkat(AT_FDCWD, proc, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
    if (st != 0 && errno != EEXIST) st = ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
    if (st == 0) {
      *temp = name;
      return true;
    }
    const int err = errno;
    drop_name(slot);
    errno = err;
    if (err != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

}  // namespace

/// Closes an output that was not committed and removes its temporary file
/// (an unnamed one goes with its descriptor).
OutFile::~OutFile() {
  if (f != nullptr) std::fclose(f);
  if (!temp.empty()) ::unlink(temp.c_str());
  drop_name(&slot);
}

/// Unlinks the names held; async-signal-safe.
void remove_temporary_outputs() {
  for (Slot& s : slots)
    if (s.state.load() == 2) ::unlink(s.path);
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

  int fd = open_unnamed(out->path, 0600);
  if (fd >= 0) {
    out->unnamed = true;
  } else {
    std::string temp = temporary_name(out->path);
    fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    out->temp = temp;
    out->slot = hold_name(temp);
  }
  (void)::fchmod(fd, mode);  // on failure the file stays 0600, which is safe
  out->f = ::fdopen(fd, "wb");
  if (out->f == nullptr) {
    const int err = errno;
    ::close(fd);
    if (!out->temp.empty()) ::unlink(out->temp.c_str());
    out->temp.clear();
    drop_name(&out->slot);
    out->unnamed = false;
    errno = err;
    return false;
  }
  set_buffer(out);
  return true;
}

/// Flushes (and for a temporary file syncs) the data, checks every step,
/// names an unnamed file, and renames the temporary name over the output
/// only when all succeeded. The name exists for two calls at most.
bool commit_output(OutFile* out) {
  const bool temporary = out->unnamed || !out->temp.empty();
  int err = 0;  // the first failure's errno, for the caller's message
  auto step = [&err](bool done) {
    if (!done && err == 0) err = errno != 0 ? errno : EIO;
    return done;
  };
  bool ok = step(std::fflush(out->f) == 0 && std::ferror(out->f) == 0);
  if (ok && temporary) ok = step(::fsync(::fileno(out->f)) == 0);
  if (ok && out->unnamed) ok = step(name_unnamed(::fileno(out->f), out->path, &out->temp, &out->slot));
  out->unnamed = false;
  if (!step(std::fclose(out->f) == 0)) ok = false;
  out->f = nullptr;
  if (!out->temp.empty()) {
    if (ok) ok = step(std::rename(out->temp.c_str(), out->path.c_str()) == 0);
    if (!ok) ::unlink(out->temp.c_str());
    out->temp.clear();
  }
  drop_name(&out->slot);
  if (!ok) errno = err;
  return ok;
}

}  // namespace stavefix
