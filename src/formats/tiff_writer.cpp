// The TIFF writer (libtiff): 8-bit grey pages, Deflate with the horizontal
// predictor (lossless; zlib level 1, or 9 for the best compression), bilevel
// pages as 1-bit CCITT G4 in one strip, the resolution in XResolution and
// YResolution, all pages in one file built in memory and saved atomically at
// commit.
// Index: TiffWriter (add_page, set_layout, commit), make_tiff_writer.
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "core/diagnostics.hpp"
#include "formats/pack_row.hpp"
#include "formats/page_writer.hpp"
#include "formats/tiff_mem_file.hpp"

namespace stavefix {

namespace {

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
    diag("Cannot write TIFF %s: %s\n", path_.c_str(), mem_.message[0] ? mem_.message : "out of memory");
    return false;
  }
  bool set_layout(const GreyPage& page);
  std::string path_;
  WriteOptions options_;
  MemFile mem_;
  TIFF* tif_ = nullptr;
  int pages_ = 0;
  bool failed_ = false;
};

/// Opens the memory file on the first page; each page is one directory.
bool TiffWriter::add_page(const GreyPage& page) {
  if (failed_ || !check_grey_page(page)) return false;
  if (tif_ == nullptr) {
    tif_ = open_mem_tiff(&mem_, path_.c_str(), "w");
    if (tif_ == nullptr) return fail();
  }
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
std::unique_ptr<PageWriter> make_tiff_writer(const std::string& path, const WriteOptions& options) {
  return std::make_unique<TiffWriter>(path, options);
}

}  // namespace stavefix
