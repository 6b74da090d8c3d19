// The TIFF writer (libtiff): 8-bit grey pages, Deflate with the horizontal
// predictor (lossless; zlib level 1, or 9 for the best compression), bilevel
// pages as 1-bit CCITT G4 in one strip, the resolution in XResolution and
// YResolution; each page's directory written to a temporary file beside the
// output as it comes (memory stays flat with the page count), renamed over
// the output at commit.
#include <tiffio.h>

#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/diagnostics.hpp"
#include "codec/pack_row.hpp"
#include "codec/page_writer.hpp"
#include "page_file/safe_output.hpp"

namespace stavefix {

namespace {

// libtiff's client procedures over the output's stdio stream (closed by
// commit_output, not by libtiff). The output is open for writing only, and
// libtiff reads back the last directory to link the next one to it: reads
// go through a second stream on the same file, after a flush.
struct Out {
  std::FILE* f = nullptr;
  std::FILE* back = nullptr;  // the same file, for reading
  char message[200] = "";
  ~Out() {
    if (back != nullptr) std::fclose(back);
  }
};

tmsize_t out_read(thandle_t h, void* buf, tmsize_t n) {
  auto* o = static_cast<Out*>(h);
  if (o->back == nullptr || std::fflush(o->f) != 0) return 0;
  const off_t at = ::ftello(o->f);
  if (::fseeko(o->back, at, SEEK_SET) != 0) return 0;
  const std::size_t k = std::fread(buf, 1, static_cast<std::size_t>(n), o->back);
  ::fseeko(o->f, at + static_cast<off_t>(k), SEEK_SET);
  return static_cast<tmsize_t>(k);
}
tmsize_t out_write(thandle_t h, void* buf, tmsize_t n) {
  return static_cast<tmsize_t>(std::fwrite(buf, 1, static_cast<std::size_t>(n), static_cast<Out*>(h)->f));
}
toff_t out_seek(thandle_t h, toff_t off, int whence) {
  std::FILE* f = static_cast<Out*>(h)->f;
  if (::fseeko(f, static_cast<off_t>(off), whence) != 0) return static_cast<toff_t>(-1);
  return static_cast<toff_t>(::ftello(f));
}
int out_close(thandle_t) { return 0; }
toff_t out_size(thandle_t h) {
  std::FILE* f = static_cast<Out*>(h)->f;
  const off_t here = ::ftello(f);
  ::fseeko(f, 0, SEEK_END);
  const off_t end = ::ftello(f);
  ::fseeko(f, here, SEEK_SET);
  return static_cast<toff_t>(end);
}
int out_map(thandle_t, void**, toff_t*) { return 0; }
void out_unmap(thandle_t, void*, toff_t) {}

/// Keeps libtiff's first error for the writer's message.
int on_error(TIFF*, void* user, const char*, const char* fmt, va_list ap) {
  auto* o = static_cast<Out*>(user);
  if (o->message[0] == '\0') std::vsnprintf(o->message, sizeof o->message, fmt, ap);
  return 1;
}
int on_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

class TiffWriter : public PageWriter {
 public:
  TiffWriter(std::string path, const WriteOptions& options) : path_(std::move(path)), options_(options) {}
  ~TiffWriter() override {
    if (tif_ != nullptr) TIFFClose(tif_);
  }
  bool add_page(const GreyPage& page) override;
  bool commit() override;

 private:
  bool fail() {
    diag("Cannot write TIFF %s: %s\n", path_.c_str(), out_.message[0] ? out_.message : std::strerror(errno));
    return false;
  }
  bool open();
  bool set_layout(const GreyPage& page);
  std::string path_;
  WriteOptions options_;
  OutFile file_;
  Out out_;
  TIFF* tif_ = nullptr;
  int pages_ = 0;
  bool failed_ = false;
  bool opened_ = false;
  int open_error_ = 0;  // errno of an output that could not be opened, told at commit
};

/// The temporary file and libtiff on it, with its handlers for this file.
bool TiffWriter::open() {
  opened_ = true;
  if (!open_output(path_.c_str(), &file_)) {
    open_error_ = errno;
    return false;
  }
  out_.f = file_.f;
  // The reading stream opens the file itself, named or not (an output written
  // unnamed has no name until commit); a device written directly has none.
  if (file_.unnamed || !file_.temp.empty()) {
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", ::fileno(file_.f));
    out_.back = std::fopen(proc, "rb");
  }
  TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
  if (opts == nullptr) return false;
  TIFFOpenOptionsSetErrorHandlerExtR(opts, on_error, &out_);
  TIFFOpenOptionsSetWarningHandlerExtR(opts, on_warning, nullptr);
  tif_ = TIFFClientOpenExt(path_.c_str(), "w", &out_, out_read, out_write, out_seek, out_close, out_size, out_map,
                           out_unmap, opts);
  TIFFOpenOptionsFree(opts);
  return tif_ != nullptr;
}

/// Opens the file on the first page; each page is one directory, written
/// out when the page is done. A file that cannot be opened is told at
/// commit, as when the pages were held until then.
bool TiffWriter::add_page(const GreyPage& page) {
  if (failed_ || !check_grey_page(page)) return false;
  if (!opened_ && !open() && open_error_ == 0) return fail();
  if (open_error_ != 0) return true;
  bool ok = set_layout(page);
  if (ok && page.dpi > 0.0) {
    ok = TIFFSetField(tif_, TIFFTAG_XRESOLUTION, static_cast<float>(page.dpi)) &&
         TIFFSetField(tif_, TIFFTAG_YRESOLUTION, static_cast<float>(page.dpi)) &&
         TIFFSetField(tif_, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  }
  // The predictor encodes in the buffer it is given: a copy of each row
  // keeps the caller's page as it was. A bilevel row is packed, 1 for black.
  std::vector<unsigned char> row;
  try {
    const std::size_t w = static_cast<std::size_t>(page.width);
    row.resize(page.colour ? 3 * w : page.bilevel ? (w + 7) / 8 : w);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  for (int y = 0; ok && y < page.height; ++y) {
    const unsigned char* src = page.pixels + static_cast<std::size_t>(y) * page.stride;
    if (page.colour) {
      for (int x = 0; x < page.width; ++x) {  // TIFF's order is red, green, blue
        row[3 * x] = src[3 * x + 2];
        row[3 * x + 1] = src[3 * x + 1];
        row[3 * x + 2] = src[3 * x];
      }
    } else if (page.bilevel) {
      pack_row(src, page.width, true, row.data());
    } else {
      std::copy_n(src, page.width, row.data());
    }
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

/// The current directory's layout: 8-bit grey with Deflate and the
/// predictor, or for a bilevel page 1-bit G4 (black is 1) in one strip.
bool TiffWriter::set_layout(const GreyPage& page) {
  bool ok = TIFFSetField(tif_, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(page.width)) &&
            TIFFSetField(tif_, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(page.height)) &&
            TIFFSetField(tif_, TIFFTAG_SAMPLESPERPIXEL, page.colour ? 3 : 1) &&
            TIFFSetField(tif_, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  if (!ok) return false;
  if (page.bilevel && !page.colour)
    return TIFFSetField(tif_, TIFFTAG_BITSPERSAMPLE, 1) &&
           TIFFSetField(tif_, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE) &&
           TIFFSetField(tif_, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4) &&
           TIFFSetField(tif_, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(page.height));
  return TIFFSetField(tif_, TIFFTAG_BITSPERSAMPLE, 8) &&
         TIFFSetField(tif_, TIFFTAG_PHOTOMETRIC, page.colour ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK) &&
         TIFFSetField(tif_, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE) &&
         TIFFSetField(tif_, TIFFTAG_ZIPQUALITY, options_.compress_best ? 9 : 1) &&
         TIFFSetField(tif_, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL) &&
         TIFFSetField(tif_, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif_, 0));
}

/// Closing writes what libtiff still holds; then the atomic rename.
bool TiffWriter::commit() {
  if (open_error_ != 0) {
    diag("%s: %s\n", path_.c_str(), std::strerror(open_error_));
    return false;
  }
  if (failed_ || pages_ == 0) {
    diag("%s: no page to write\n", path_.c_str());
    return false;
  }
  TIFFClose(tif_);
  tif_ = nullptr;
  if (!commit_output(&file_)) {
    diag("%s: %s\n", path_.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace

/// A writer that takes any number of pages.
std::unique_ptr<PageWriter> make_tiff_writer(const std::string& path, const WriteOptions& options) {
  return std::make_unique<TiffWriter>(path, options);
}

}  // namespace stavefix
