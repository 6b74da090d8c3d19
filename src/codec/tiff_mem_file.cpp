// open_mem_tiff: libtiff's client procedures over a growing byte vector.
#include "codec/tiff_mem_file.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace stavefix {

namespace {

/// libtiff's read from the buffer: up to n bytes from the position.
tmsize_t mem_read(thandle_t h, void* buf, tmsize_t n) {
  auto* m = static_cast<MemFile*>(h);
  const std::size_t k = m->pos >= m->data.size() ? 0 : std::min<std::size_t>(n, m->data.size() - m->pos);
  if (k > 0) std::memcpy(buf, m->data.data() + m->pos, k);
  m->pos += k;
  return static_cast<tmsize_t>(k);
}

/// Grows the buffer as needed; a failed allocation is a short write.
tmsize_t mem_write(thandle_t h, void* buf, tmsize_t n) {
  auto* m = static_cast<MemFile*>(h);
  try {
    if (m->data.size() < m->pos + n) m->data.resize(m->pos + n);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  std::memcpy(m->data.data() + m->pos, buf, static_cast<std::size_t>(n));
  m->pos += static_cast<std::size_t>(n);
  return n;
}

/// libtiff's seek within the buffer (a later write grows it).
toff_t mem_seek(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<MemFile*>(h);
  const toff_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->data.size() : 0;
  m->pos = static_cast<std::size_t>(base + off);
  return m->pos;
}

// libtiff's close, size, map and unmap of the buffer: nothing to close or
// map (libtiff then reads through mem_read).
int mem_close(thandle_t) { return 0; }
toff_t mem_size(thandle_t h) { return static_cast<MemFile*>(h)->data.size(); }
int mem_map(thandle_t, void**, toff_t*) { return 0; }
void mem_unmap(thandle_t, void*, toff_t) {}

/// Keeps libtiff's first error for the caller's message.
int on_error(TIFF*, void* user, const char*, const char* fmt, va_list ap) {
  auto* m = static_cast<MemFile*>(user);
  if (m->message[0] == '\0') std::vsnprintf(m->message, sizeof m->message, fmt, ap);
  return 1;
}

/// libtiff's warnings: nothing to say about a file the tool wrote.
int on_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

/// The handlers are per file (libtiff's Ext options), not global.
TIFF* open_mem_tiff(MemFile* file, const char* name, const char* mode) {
  TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
  if (opts == nullptr) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(opts, on_error, file);
  TIFFOpenOptionsSetWarningHandlerExtR(opts, on_warning, nullptr);
  TIFF* tif = TIFFClientOpenExt(name, mode, file, mem_read, mem_write, mem_seek, mem_close, mem_size, mem_map,
                                mem_unmap, opts);
  TIFFOpenOptionsFree(opts);
  return tif;
}

}  // namespace stavefix
