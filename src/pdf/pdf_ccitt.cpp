// CCITT fax streams of a PDF through libtiff's fax codec: encode_g4 writes a
// one-strip G4 TIFF in memory and takes its strip; decode_ccitt puts a
// stream as the one strip of a TIFF in memory and has libtiff decode it.
#include <tiffio.h>

#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "codec/pack_row.hpp"
#include "pdf/pdf_codecs.hpp"
#include "codec/tiff_mem_file.hpp"

namespace stavefix {

namespace {

/// 1-bit min-is-white (1 is black) in one strip, compressed as asked.
bool set_fax_layout(TIFF* tif, int width, int height, int k, bool byte_align) {
  bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width)) &&
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height)) &&
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1) && TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1) &&
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE) &&
            TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(height));
  if (!ok) return false;
  if (k < 0) return TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4) == 1;
  const std::uint32_t options = (k > 0 ? GROUP3OPT_2DENCODING : 0u) | (byte_align ? GROUP3OPT_FILLBITS : 0u);
  return TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3) &&
         TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, options);
}

}  // namespace

/// The TIFF is written whole, then opened again to read its one strip raw.
bool encode_g4(const GreyPage& page, std::string* out, std::string* message) {
  MemFile m;
  TIFF* tif = open_mem_tiff(&m, "g4", "w");
  if (tif == nullptr) {
    *message = m.message[0] ? m.message : "out of memory";
    return false;
  }
  bool ok = set_fax_layout(tif, page.width, page.height, -1, false);
  try {
    std::vector<unsigned char> row((static_cast<std::size_t>(page.width) + 7) / 8);
    for (int y = 0; ok && y < page.height; ++y) {
      pack_row(page.pixels + static_cast<std::size_t>(y) * page.stride, page.width, true, row.data());
      ok = TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0) == 1;
    }
    if (ok) ok = TIFFWriteDirectory(tif) == 1;
    TIFFClose(tif);
    tif = nullptr;
    if (ok) {
      m.pos = 0;
      tif = open_mem_tiff(&m, "g4", "r");
      ok = tif != nullptr;
    }
    if (ok) {
      const tmsize_t n = TIFFRawStripSize(tif, 0);
      ok = n > 0;
      if (ok) {
        out->resize(static_cast<std::size_t>(n));
        ok = TIFFReadRawStrip(tif, 0, out->data(), n) == n;
      }
    }
  } catch (const std::bad_alloc&) {
    std::snprintf(m.message, sizeof m.message, "out of memory");
    ok = false;
  }
  if (tif != nullptr) TIFFClose(tif);
  if (!ok) *message = m.message[0] ? m.message : "the G4 encoder failed";
  return ok;
}

/// The stream is written raw as the strip of a one-page TIFF, which is then
/// read back through the decoder. A Group 4 stream with byte-aligned rows
/// is beyond libtiff and refused.
bool decode_ccitt(const std::string& data, int width, int height, int k, bool byte_align,
                  std::vector<unsigned char>* rows, std::string* message) {
  if (k < 0 && byte_align) {
    *message = "byte-aligned Group 4 rows";
    return false;
  }
  MemFile m;
  TIFF* tif = open_mem_tiff(&m, "fax", "w");
  if (tif == nullptr) {
    *message = m.message[0] ? m.message : "out of memory";
    return false;
  }
  bool ok = set_fax_layout(tif, width, height, k, byte_align) &&
            TIFFWriteRawStrip(tif, 0, const_cast<char*>(data.data()), static_cast<tmsize_t>(data.size())) ==
                static_cast<tmsize_t>(data.size()) &&
            TIFFWriteDirectory(tif) == 1;
  TIFFClose(tif);
  if (!ok) {
    *message = m.message[0] ? m.message : "out of memory";
    return false;
  }
  m.pos = 0;
  tif = open_mem_tiff(&m, "fax", "r");
  if (tif == nullptr) {
    *message = m.message[0] ? m.message : "out of memory";
    return false;
  }
  const std::size_t size = (static_cast<std::size_t>(width) + 7) / 8 * static_cast<std::size_t>(height);
  try {
    rows->assign(size, 0);
    ok = TIFFReadEncodedStrip(tif, 0, rows->data(), static_cast<tmsize_t>(size)) == static_cast<tmsize_t>(size);
  } catch (const std::bad_alloc&) {
    std::snprintf(m.message, sizeof m.message, "out of memory");
    ok = false;
  }
  TIFFClose(tif);
  if (!ok) *message = m.message[0] ? m.message : "the fax stream is damaged";
  return ok;
}

}  // namespace stavefix
