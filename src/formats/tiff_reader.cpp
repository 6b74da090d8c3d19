// TIFF reader (libtiff): every page of a file, every layout TIFFRGBAImage
// takes (1-bit with CCITT G3/G4, 8/16-bit grey, RGB, palette, strips and
// tiles), to blue, green, red on white; a grey page to one byte a pixel,
// 1- and 8-bit grey strips row by row. libtiff's messages are kept, not
// printed: the first error becomes the reader's one message, and a warning
// while a page's pixels are decoded (a CCITT line cut short) fails the page.
// A chain of pages that breaks leaves the pages before the break readable.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/diagnostics.hpp"
#include "codec/page_source.hpp"

namespace stavefix {

namespace {

struct Messages {
  char first[200] = "";
  bool decoding = false;  // in a page's pixels: a warning there is damage
  char warning[200] = "";
};

/// Formats libtiff's "module: text" into out; a module that is only the
/// file's name (the LZW codec's) is left out, the message names the file.
void format(TIFF* tif, char* out, std::size_t n, const char* module, const char* fmt, va_list ap) {
  char text[160];
  std::vsnprintf(text, sizeof text, fmt, ap);
  if (module != nullptr && tif != nullptr && std::strcmp(module, TIFFFileName(tif)) == 0) module = nullptr;
  std::snprintf(out, n, "%s%s%s", module ? module : "", module ? ": " : "", text);
}

/// Keeps the first error; returning 1 keeps libtiff from printing it.
int on_error(TIFF* tif, void* user, const char* module, const char* fmt, va_list ap) {
  auto* m = static_cast<Messages*>(user);
  if (m->first[0] == '\0') format(tif, m->first, sizeof m->first, module, fmt, ap);
  return 1;
}

/// Warnings about tags and the like are silenced; the first one met while
/// decoding pixels is kept: the codec stepped over damaged data.
int on_warning(TIFF* tif, void* user, const char* module, const char* fmt, va_list ap) {
  auto* m = static_cast<Messages*>(user);
  if (m->decoding && m->warning[0] == '\0') format(tif, m->warning, sizeof m->warning, module, fmt, ap);
  return 1;
}

/// The offset of the directory after the current one, read from the file as
/// libtiff lays it out (entry count, entries, next offset); false when the
/// file ends first.
bool next_directory(TIFF* tif, std::uint64_t* next) {
  const thandle_t h = TIFFClientdata(tif);
  const bool big = TIFFIsBigTIFF(tif) != 0;
  unsigned char b[8];
  auto read = [&](std::uint64_t at, int n) {
    return TIFFGetSeekProc(tif)(h, static_cast<toff_t>(at), SEEK_SET) == at &&
           TIFFGetReadProc(tif)(h, b, n) == n;
  };
  auto number = [&](int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= std::uint64_t{b[TIFFIsBigEndian(tif) ? n - 1 - i : i]} << (8 * i);
    return v;
  };
  const std::uint64_t dir = TIFFCurrentDirOffset(tif);
  if (!read(dir, big ? 8 : 2)) return false;
  const std::uint64_t entries = number(big ? 8 : 2);
  if (!read(dir + (big ? 8 : 2) + entries * (big ? 20 : 12), big ? 8 : 4)) return false;
  *next = number(big ? 8 : 4);
  return true;
}

/// An open TIFF file; pages are directories, decoded on request.
class TiffSource : public PageSource {
 public:
  TiffSource(std::string path, const ReadOptions& options) : path_(std::move(path)), options_(options) {}
  ~TiffSource() override {
    if (tif_ != nullptr) TIFFClose(tif_);
  }
  // Opens the file and counts its pages; false after a message.
  bool open();
  int page_count() const override { return pages_; }
  std::string damage() const override { return damage_; }
  using PageSource::decode;
  bool decode(int k, DecodedPage* page, ReadScratch& scratch) override;

 private:
  // Says why page k (or the file, k < 0) cannot be read; false.
  bool fail(const char* what, int k = -1);
  // Follows the chain of pages to its end, keeping what is lost in damage_.
  void check_chain();
  // Page k through libtiff's RGBA image (any layout).
  bool read_rgba(int k, std::uint32_t w, std::uint32_t h, bool grey, DecodedPage* page, ReadScratch& scratch);
  // Page k of a scan's usual grey layout, row by row.
  bool read_grey_rows(int k, std::uint32_t w, std::uint32_t h, bool white_is_zero, int bits, DecodedPage* page,
                      ReadScratch& scratch);

  std::string path_;
  ReadOptions options_;
  Messages messages_;
  TIFF* tif_ = nullptr;
  int pages_ = 0;
  std::string damage_;
};

/// The one message of a refusal, naming page k when there is one: libtiff's
/// first error, else what.
bool TiffSource::fail(const char* what, int k) {
  char page[32] = "";
  if (k >= 0) std::snprintf(page, sizeof page, "page %d: ", k + 1);
  const char* lib = messages_.first;
  // libtiff's short read of a strip or tile is a file cut short (or a strip
  // whose size was forged): said so first, libtiff's count after it.
  const bool cut = std::strstr(lib, "Read error") != nullptr && std::strstr(lib, "expected") != nullptr;
  if (cut)
    diag("Cannot read TIFF file %s: %sthe file ends before the page's data does (%s)\n", path_.c_str(), page, lib);
  else
    diag("Cannot read TIFF file %s: %s%s\n", path_.c_str(), page, lib[0] != '\0' ? lib : what);
  return false;
}

/// libtiff counts pages up to the first directory it cannot read, or up to
/// one it has read before. When the last one counted still names a next
/// directory, the chain is damaged: broken (the pages after it are lost, how
/// many cannot be told) or looping back to a page already counted (a writer
/// that went wrong: whatever it meant to come next is not there).
void TiffSource::check_chain() {
  std::vector<std::uint64_t> seen;
  std::uint64_t next = 0;
  for (int k = 0; k < pages_; ++k) {  // in turn: one directory read a page
    if (!(k == 0 ? TIFFSetDirectory(tif_, 0) : TIFFReadDirectory(tif_))) return;  // decode tells
    seen.push_back(TIFFCurrentDirOffset(tif_));
  }
  if (!next_directory(tif_, &next) || next == 0) return;
  char kept[40] = "page 1 is read";
  if (pages_ > 1) std::snprintf(kept, sizeof kept, "pages 1 to %d are read", pages_);
  char text[300];
  const auto again = std::find(seen.begin(), seen.end(), next);
  if (again != seen.end()) {
    std::snprintf(text, sizeof text,
                  "the chain of pages loops: after page %d it leads back to page %d (byte %llu); %s",
                  pages_, static_cast<int>(again - seen.begin()) + 1, static_cast<unsigned long long>(next), kept);
  } else {
    const std::uint64_t size = TIFFGetSizeProc(tif_)(TIFFClientdata(tif_));
    std::snprintf(text, sizeof text,
                  "the chain of pages breaks after page %d: the next page's directory, at byte %llu, %s; "
                  "page %d and any after it are missing, %s",
                  pages_, static_cast<unsigned long long>(next),
                  next >= size ? "is past the end of the file (cut short?)" : "cannot be read", pages_ + 1, kept);
  }
  damage_ = text;
  diag("TIFF file %s is damaged: %s\n", path_.c_str(), text);
}

/// Opens with a cap on any single allocation libtiff makes (a strip or tile
/// buffer sized from a hostile header), then counts the pages.
bool TiffSource::open() {
  TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
  if (opts == nullptr) return fail("out of memory");
  const tmsize_t side = options_.max_side;
  TIFFOpenOptionsSetMaxSingleMemAlloc(opts, std::max<tmsize_t>(tmsize_t{64} << 20, 4 * side * side + (1 << 20)));
  TIFFOpenOptionsSetErrorHandlerExtR(opts, on_error, &messages_);
  TIFFOpenOptionsSetWarningHandlerExtR(opts, on_warning, &messages_);
  tif_ = TIFFOpenExt(path_.c_str(), "r", opts);
  TIFFOpenOptionsFree(opts);
  if (tif_ == nullptr) return fail("not a readable TIFF file");
  const tdir_t n = TIFFNumberOfDirectories(tif_);
  if (n < 1) return fail("no page");
  if (n > static_cast<tdir_t>(options_.max_pages)) {
    diag("Cannot read TIFF file %s: %u pages, more than %d\n", path_.c_str(),
                 static_cast<unsigned>(n), options_.max_pages);
    return false;
  }
  pages_ = static_cast<int>(n);
  check_chain();
  messages_.first[0] = '\0';
  return true;
}

/// A scanned page's usual layout, one grey sample of 1 or 8 bits in strips
/// stored top row first, is read row by row straight into one byte a pixel:
/// the same bytes the RGBA path gives (a 1 bit is white unless white is
/// zero; 8 bits are the grey, or 255 less it), without the four-byte
/// raster and its conversion, which cost ten times the G4 decode itself.
bool TiffSource::read_grey_rows(int k, std::uint32_t w, std::uint32_t h, bool white_is_zero, int bits,
                                DecodedPage* page, ReadScratch& scratch) {
  const tmsize_t line = TIFFScanlineSize(tif_);
  const std::size_t need = bits == 1 ? (static_cast<std::size_t>(w) + 7) / 8 : w;
  if (line <= 0 || static_cast<std::size_t>(line) < need) return fail("cannot decode the page", k);
  unsigned char* row = nullptr;
  try {
    row = grow(scratch.raw, static_cast<std::size_t>(line));
    page->bgr.resize(static_cast<std::size_t>(w) * h);
  } catch (const std::bad_alloc&) {
    page->clear();
    return fail("out of memory", k);
  }
  const unsigned char one = white_is_zero ? 0 : 255;  // a set bit
  const unsigned char flip = white_is_zero ? 255 : 0;  // 8 bits: grey = value ^ flip = 255 - value
  messages_.decoding = true;
  bool ok = true;
  for (std::uint32_t y = 0; y < h && ok; ++y) {
    ok = TIFFReadScanline(tif_, row, y, 0) == 1 && messages_.warning[0] == '\0';
    unsigned char* dst = page->bgr.data() + static_cast<std::size_t>(y) * w;
    if (bits == 1) {
      for (std::uint32_t x = 0; x < w; ++x)
        dst[x] = (row[x >> 3] >> (7 - (x & 7))) & 1 ? one : static_cast<unsigned char>(255 - one);
    } else {
      for (std::uint32_t x = 0; x < w; ++x) dst[x] = row[x] ^ flip;
    }
  }
  messages_.decoding = false;
  if (!ok) {
    page->clear();
    return fail(messages_.warning[0] != '\0' ? messages_.warning : "cannot decode the page", k);
  }
  return true;
}

/// Reads page k: a scan's usual grey layout row by row (read_grey_rows),
/// any other through libtiff's RGBA image (read_rgba). A grey page (one
/// colour sample, black or white is zero) is one byte a pixel. The
/// resolution comes from XResolution and ResolutionUnit.
bool TiffSource::decode(int k, DecodedPage* page, ReadScratch& scratch) {
  page->clear();
  messages_.first[0] = '\0';
  messages_.warning[0] = '\0';
  if (k < 0 || k >= pages_) {
    diag("%s has no page %d\n", path_.c_str(), k + 1);
    return false;
  }
  if (!TIFFSetDirectory(tif_, static_cast<tdir_t>(k))) return fail("cannot reach the page", k);
  std::uint32_t w = 0, h = 0;
  TIFFGetField(tif_, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif_, TIFFTAG_IMAGELENGTH, &h);
  if (w < 1 || h < 1) return fail("empty page", k);
  if (w > static_cast<std::uint32_t>(options_.max_side) || h > static_cast<std::uint32_t>(options_.max_side)) {
    diag("Cannot read TIFF file %s: page %d is %u x %u, above the limit of %d\n",
                 path_.c_str(), k + 1, w, h, options_.max_side);
    return false;
  }
  char why[1024] = "";
  if (!TIFFRGBAImageOK(tif_, why)) {
    diag("Cannot read TIFF file %s: page %d: %s\n", path_.c_str(), k + 1, why);
    return false;
  }
  std::uint16_t photometric = 0, samples = 1, extra = 0;
  std::uint16_t* extra_kinds = nullptr;
  TIFFGetField(tif_, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetFieldDefaulted(tif_, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif_, TIFFTAG_EXTRASAMPLES, &extra, &extra_kinds);
  const bool grey = (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) &&
                    samples == extra + 1;
  page->channels = grey ? 1 : 3;
  std::uint16_t bits = 1, orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tif_, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif_, TIFFTAG_ORIENTATION, &orientation);
  if (grey && samples == 1 && (bits == 1 || bits == 8) && orientation == ORIENTATION_TOPLEFT && !TIFFIsTiled(tif_)) {
    if (!read_grey_rows(k, w, h, photometric == PHOTOMETRIC_MINISWHITE, bits, page, scratch)) return false;
  } else if (!read_rgba(k, w, h, grey, page, scratch)) {
    return false;
  }
  page->width = static_cast<int>(w);
  page->height = static_cast<int>(h);
  page->one_bit = grey && samples == 1 && bits == 1;
  page->dpi = 0.0;
  float xres = 0.0f;
  std::uint16_t unit = RESUNIT_INCH;
  if (TIFFGetField(tif_, TIFFTAG_XRESOLUTION, &xres) && xres > 0.0f && xres < 1e6f) {
    TIFFGetFieldDefaulted(tif_, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (unit == RESUNIT_INCH) page->dpi = xres;
    if (unit == RESUNIT_CENTIMETER) page->dpi = dpi_from_per_metre(xres * 100.0);
  }
  return true;
}

/// Any other layout through TIFFReadRGBAImageOriented (top row first) into
/// the scratch raster. Its output is premultiplied by alpha, so white paper
/// shows through as c + 255 - a. A grey page comes out of it with three
/// equal bytes, so its blue byte is its grey.
bool TiffSource::read_rgba(int k, std::uint32_t w, std::uint32_t h, bool grey, DecodedPage* page,
                           ReadScratch& scratch) {
  const std::size_t n = static_cast<std::size_t>(w) * h;
  std::uint32_t* raster = nullptr;
  try {
    raster = grow(scratch.raster, n);
    page->bgr.resize(static_cast<std::size_t>(page->channels) * n);
  } catch (const std::bad_alloc&) {
    page->clear();
    return fail("out of memory", k);
  }
  messages_.decoding = true;
  const int read = TIFFReadRGBAImageOriented(tif_, w, h, raster, ORIENTATION_TOPLEFT, 1);
  messages_.decoding = false;
  if (!read || messages_.warning[0] != '\0') {
    page->clear();
    return fail(messages_.warning[0] != '\0' ? messages_.warning : "cannot decode the page", k);
  }
  unsigned char* dst = page->bgr.data();
  if (grey) {
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t p = raster[i];
      dst[i] = static_cast<unsigned char>(std::min(255u, TIFFGetB(p) + (255 - TIFFGetA(p))));
    }
  } else {
    for (std::size_t i = 0; i < n; ++i, dst += 3) {
      const std::uint32_t p = raster[i];
      const unsigned paper = 255 - TIFFGetA(p);
      dst[0] = static_cast<unsigned char>(std::min(255u, TIFFGetB(p) + paper));
      dst[1] = static_cast<unsigned char>(std::min(255u, TIFFGetG(p) + paper));
      dst[2] = static_cast<unsigned char>(std::min(255u, TIFFGetR(p) + paper));
    }
  }
  return true;
}

}  // namespace

/// Opens the file and counts its pages; nullptr after the message.
std::unique_ptr<PageSource> open_tiff(const char* path, const ReadOptions& options) {
  auto s = std::make_unique<TiffSource>(path, options);
  if (!s->open()) return nullptr;
  return s;
}

}  // namespace stavefix
