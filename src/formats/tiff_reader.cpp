// TIFF reader (libtiff): every page of a file, every layout TIFFRGBAImage
// takes (1-bit with CCITT G3/G4, 8/16-bit grey, RGB, palette, strips and
// tiles), to blue, green, red on white. libtiff's messages are kept, not
// printed: the first error becomes the reader's one message.
// Index: TiffSource (open file, page count, decode), open_tiff.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "formats/page_source.hpp"

namespace stavefix {

namespace {

struct Messages {
  char first[200] = "";
};

/// Keeps the first error; returning 1 keeps libtiff from printing it.
int on_error(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
  auto* m = static_cast<Messages*>(user);
  if (m->first[0] == '\0') {
    char text[160];
    std::vsnprintf(text, sizeof text, fmt, ap);
    std::snprintf(m->first, sizeof m->first, "%s%s%s", module ? module : "", module ? ": " : "", text);
  }
  return 1;
}

/// Warnings (unknown tags and the like) are silenced.
int on_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

/// An open TIFF file; pages are directories, decoded on request.
class TiffSource : public PageSource {
 public:
  TiffSource(std::string path, const ReadOptions& options) : path_(std::move(path)), options_(options) {}
  ~TiffSource() override {
    if (tif_ != nullptr) TIFFClose(tif_);
  }
  bool open();
  int page_count() const override { return pages_; }
  bool decode(int k, DecodedPage* page) override;

 private:
  bool fail(const char* what);

  std::string path_;
  ReadOptions options_;
  Messages messages_;
  TIFF* tif_ = nullptr;
  int pages_ = 0;
};

/// The one message of a refusal: libtiff's first error, else what.
bool TiffSource::fail(const char* what) {
  std::fprintf(stderr, "Cannot read TIFF file %s: %s\n", path_.c_str(),
               messages_.first[0] != '\0' ? messages_.first : what);
  return false;
}

/// Opens with a cap on any single allocation libtiff makes (a strip or tile
/// buffer sized from a hostile header), then counts the pages.
bool TiffSource::open() {
  TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
  if (opts == nullptr) return fail("out of memory");
  const tmsize_t side = options_.max_side;
  TIFFOpenOptionsSetMaxSingleMemAlloc(opts, std::max<tmsize_t>(tmsize_t{64} << 20, 4 * side * side + (1 << 20)));
  TIFFOpenOptionsSetErrorHandlerExtR(opts, on_error, &messages_);
  TIFFOpenOptionsSetWarningHandlerExtR(opts, on_warning, nullptr);
  tif_ = TIFFOpenExt(path_.c_str(), "r", opts);
  TIFFOpenOptionsFree(opts);
  if (tif_ == nullptr) return fail("not a readable TIFF file");
  const tdir_t n = TIFFNumberOfDirectories(tif_);
  if (n < 1) return fail("no page");
  if (n > static_cast<tdir_t>(options_.max_pages)) {
    std::fprintf(stderr, "Cannot read TIFF file %s: %u pages, more than %d\n", path_.c_str(),
                 static_cast<unsigned>(n), options_.max_pages);
    return false;
  }
  pages_ = static_cast<int>(n);
  return true;
}

/// Reads page k through TIFFReadRGBAImageOriented (top row first). Its
/// output is premultiplied by alpha, so white paper shows through as
/// c + 255 - a. The resolution comes from XResolution and ResolutionUnit.
bool TiffSource::decode(int k, DecodedPage* page) {
  messages_.first[0] = '\0';
  if (k < 0 || k >= pages_) {
    std::fprintf(stderr, "%s has no page %d\n", path_.c_str(), k + 1);
    return false;
  }
  if (!TIFFSetDirectory(tif_, static_cast<tdir_t>(k))) return fail("cannot reach the page");
  std::uint32_t w = 0, h = 0;
  TIFFGetField(tif_, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif_, TIFFTAG_IMAGELENGTH, &h);
  if (w < 1 || h < 1) return fail("empty page");
  if (w > static_cast<std::uint32_t>(options_.max_side) || h > static_cast<std::uint32_t>(options_.max_side)) {
    std::fprintf(stderr, "Cannot read TIFF file %s: page %d is %u x %u, above the limit of %d\n",
                 path_.c_str(), k + 1, w, h, options_.max_side);
    return false;
  }
  char why[1024] = "";
  if (!TIFFRGBAImageOK(tif_, why)) {
    std::fprintf(stderr, "Cannot read TIFF file %s: %s\n", path_.c_str(), why);
    return false;
  }
  std::vector<std::uint32_t> raster;
  try {
    raster.resize(static_cast<std::size_t>(w) * h);
    page->bgr.resize(3 * static_cast<std::size_t>(w) * h);
  } catch (const std::bad_alloc&) {
    *page = DecodedPage{};
    return fail("out of memory");
  }
  if (!TIFFReadRGBAImageOriented(tif_, w, h, raster.data(), ORIENTATION_TOPLEFT, 1)) {
    *page = DecodedPage{};
    return fail("cannot decode the page");
  }
  unsigned char* dst = page->bgr.data();
  for (std::uint32_t p : raster) {
    const unsigned paper = 255 - TIFFGetA(p);
    dst[0] = static_cast<unsigned char>(std::min(255u, TIFFGetB(p) + paper));
    dst[1] = static_cast<unsigned char>(std::min(255u, TIFFGetG(p) + paper));
    dst[2] = static_cast<unsigned char>(std::min(255u, TIFFGetR(p) + paper));
    dst += 3;
  }
  page->width = static_cast<int>(w);
  page->height = static_cast<int>(h);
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

}  // namespace

/// Opens the file and counts its pages; nullptr after the message.
std::unique_ptr<PageSource> open_tiff(const char* path, const ReadOptions& options) {
  auto s = std::make_unique<TiffSource>(path, options);
  if (!s->open()) return nullptr;
  return s;
}

}  // namespace stavefix
