// The TIFF writer (libtiff): 8-bit grey pages, Deflate with the horizontal
// predictor (lossless), the resolution in XResolution/YResolution, all pages
// in one file built in memory and saved atomically at commit.
// Index: MemFile and its procedures, TiffWriter, make_tiff_writer.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/diagnostics.hpp"
#include "formats/page_writer.hpp"

namespace stavefix {

namespace {

// The growing file libtiff writes into.
struct MemFile {
  std::vector<unsigned char> data;
  std::size_t pos = 0;
  char message[200] = "";
};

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

toff_t mem_seek(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<MemFile*>(h);
  const toff_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->data.size() : 0;
  m->pos = static_cast<std::size_t>(base + off);
  return m->pos;
}

int mem_close(thandle_t) { return 0; }
toff_t mem_size(thandle_t h) { return static_cast<MemFile*>(h)->data.size(); }
int mem_map(thandle_t, void**, toff_t*) { return 0; }
void mem_unmap(thandle_t, void*, toff_t) {}

/// Keeps libtiff's first error for the writer's message.
int on_error(TIFF*, void* user, const char*, const char* fmt, va_list ap) {
  auto* m = static_cast<MemFile*>(user);
  if (m->message[0] == '\0') std::vsnprintf(m->message, sizeof m->message, fmt, ap);
  return 1;
}

int on_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

class TiffWriter : public PageWriter {
 public:
  explicit TiffWriter(std::string path) : path_(std::move(path)) {}
  ~TiffWriter() override {
    if (tif_ != nullptr) TIFFClose(tif_);
  }
  bool add_page(const GreyPage& page) override;
  bool commit() override;

 private:
  bool fail() {
    diag("Cannot write TIFF %s: %s\n", path_.c_str(), mem_.message[0] ? mem_.message : "out of memory");
    return false;
  }
  std::string path_;
  MemFile mem_;
  TIFF* tif_ = nullptr;
  int pages_ = 0;
  bool failed_ = false;
};

/// Opens the memory file on the first page; each page is one directory.
bool TiffWriter::add_page(const GreyPage& page) {
  if (failed_ || !check_grey_page(page)) return false;
  if (tif_ == nullptr) {
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    if (opts == nullptr) return fail();
    TIFFOpenOptionsSetErrorHandlerExtR(opts, on_error, &mem_);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, on_warning, nullptr);
    tif_ = TIFFClientOpenExt(path_.c_str(), "w", &mem_, mem_read, mem_write, mem_seek, mem_close, mem_size,
                             mem_map, mem_unmap, opts);
    TIFFOpenOptionsFree(opts);
    if (tif_ == nullptr) return fail();
  }
  bool ok = TIFFSetField(tif_, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(page.width)) &&
            TIFFSetField(tif_, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(page.height)) &&
            TIFFSetField(tif_, TIFFTAG_BITSPERSAMPLE, 8) && TIFFSetField(tif_, TIFFTAG_SAMPLESPERPIXEL, 1) &&
            TIFFSetField(tif_, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK) &&
            TIFFSetField(tif_, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
            TIFFSetField(tif_, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE) &&
            TIFFSetField(tif_, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL) &&
            TIFFSetField(tif_, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif_, 0));
  if (ok && page.dpi > 0.0) {
    ok = TIFFSetField(tif_, TIFFTAG_XRESOLUTION, static_cast<float>(page.dpi)) &&
         TIFFSetField(tif_, TIFFTAG_YRESOLUTION, static_cast<float>(page.dpi)) &&
         TIFFSetField(tif_, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  }
  // The predictor encodes in the buffer it is given: a copy of each row
  // keeps the caller's page as it was.
  std::vector<unsigned char> row;
  try {
    row.resize(static_cast<std::size_t>(page.width));
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  for (int y = 0; ok && y < page.height; ++y) {
    std::copy_n(page.pixels + static_cast<std::size_t>(y) * page.stride, page.width, row.data());
    ok = TIFFWriteScanline(tif_, row.data(), static_cast<std::uint32_t>(y), 0) == 1;
  }
  if (ok) ok = TIFFWriteDirectory(tif_) == 1;
  if (!ok) {
    failed_ = true;
    return fail();
  }
  ++pages_;
  return true;
}

/// Closing flushes the last directory into memory; then the atomic save.
bool TiffWriter::commit() {
  if (failed_ || pages_ == 0) {
    diag("%s: no page to write\n", path_.c_str());
    return false;
  }
  TIFFClose(tif_);
  tif_ = nullptr;
  return save_file(path_, mem_.data);
}

}  // namespace

/// A writer that takes any number of pages.
std::unique_ptr<PageWriter> make_tiff_writer(const std::string& path) {
  return std::make_unique<TiffWriter>(path);
}

}  // namespace stavefix
