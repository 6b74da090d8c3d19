// encode_jpeg_grey (libjpeg-turbo): an 8-bit grey page as a baseline JFIF
// file at the quality WriteOptions asks for, its resolution in the JFIF
// density. libjpeg's errors leave through longjmp into a frame that holds no
// C++ object; the bytes go to a buffer libjpeg grows, copied out at the end.
// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/diagnostics.hpp"
#include "codec/page_writer.hpp"

namespace stavefix {

namespace {

constexpr int kRowsAtOnce = 16;  // rows handed to libjpeg per call

// What the encode touches after setjmp, kept out of its frame.
struct JpegOut {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  std::jmp_buf jump{};
  bool created = false;
  unsigned char* buffer = nullptr;  // libjpeg's memory destination (malloc'ed)
  unsigned long size = 0;
  char message[JMSG_LENGTH_MAX] = "";
  ~JpegOut() {
    if (created) jpeg_destroy_compress(&cinfo);
    std::free(buffer);
  }
};

/// Keeps libjpeg's message and leaves the encode.
void on_error(j_common_ptr c) {
  auto* o = reinterpret_cast<JpegOut*>(c->client_data);
  if (o->message[0] == '\0') c->err->format_message(c, o->message);
  std::longjmp(o->jump, 1);
}

/// libjpeg's warnings and trace messages: not printed.
void on_emit(j_common_ptr, int) {}

/// JFIF density of a resolution: dots per inch when a whole number that
/// fits the 16-bit field, else dots per centimetre; unit 0 when unknown.
void jfif_density(double dpi, UINT8* unit, UINT16* density) {
  *unit = 0;
  *density = 1;
  if (!(dpi > 0.0) || dpi > 65535.0) return;
  const double whole = std::round(dpi);
  if (std::fabs(dpi - whole) < 0.005) {
    *unit = 1;
    *density = static_cast<UINT16>(whole);
  } else if (std::round(dpi / 2.54) >= 1.0) {
    *unit = 2;
    *density = static_cast<UINT16>(std::round(dpi / 2.54));
  }
}

/// The guarded compress; only plain data changes after setjmp.
bool compress(JpegOut* o, const GreyPage& page, int quality) {
  if (setjmp(o->jump)) return false;
  jpeg_create_compress(&o->cinfo);
  o->created = true;
  jpeg_mem_dest(&o->cinfo, &o->buffer, &o->size);
  o->cinfo.image_width = static_cast<JDIMENSION>(page.width);
  o->cinfo.image_height = static_cast<JDIMENSION>(page.height);
  o->cinfo.input_components = page.colour ? 3 : 1;
  o->cinfo.in_color_space = page.colour ? JCS_EXT_BGR : JCS_GRAYSCALE;
  jpeg_set_defaults(&o->cinfo);
  jpeg_set_quality(&o->cinfo, quality, TRUE);
  jfif_density(page.dpi, &o->cinfo.density_unit, &o->cinfo.X_density);
  o->cinfo.Y_density = o->cinfo.X_density;
  jpeg_start_compress(&o->cinfo, TRUE);
  JSAMPROW rows[kRowsAtOnce];
  while (o->cinfo.next_scanline < o->cinfo.image_height) {
    const JDIMENSION y = o->cinfo.next_scanline;
    const JDIMENSION n = std::min<JDIMENSION>(kRowsAtOnce, o->cinfo.image_height - y);
    // libjpeg copies rows before touching them; the page stays as given.
    for (JDIMENSION i = 0; i < n; ++i)
      rows[i] = const_cast<JSAMPROW>(page.pixels + static_cast<std::size_t>(y + i) * page.stride);
    jpeg_write_scanlines(&o->cinfo, rows, n);
  }
  jpeg_finish_compress(&o->cinfo);
  return true;
}

}  // namespace

/// A quality outside 1 to 100 is refused, not clamped: it is a caller's
/// mistake. A bilevel page is stored as grey (JPEG has no one-bit form).
bool encode_jpeg_grey(const GreyPage& page, std::vector<unsigned char>* file, const WriteOptions& options) {
  file->clear();
  if (!check_grey_page(page)) return false;
  if (options.quality < 1 || options.quality > 100) {
    diag("Cannot write JPEG: quality %d is not 1 to 100\n", options.quality);
    return false;
  }
  if (page.width > JPEG_MAX_DIMENSION || page.height > JPEG_MAX_DIMENSION) {
    diag("Cannot write JPEG: %d x %d is above its limit of %d\n", page.width, page.height,
                 static_cast<int>(JPEG_MAX_DIMENSION));
    return false;
  }
  JpegOut o;
  o.cinfo.err = jpeg_std_error(&o.err);
  o.err.error_exit = on_error;
  o.err.emit_message = on_emit;
  o.cinfo.client_data = &o;
  bool ok = compress(&o, page, options.quality);
  if (ok) {
    try {
      file->assign(o.buffer, o.buffer + o.size);
    } catch (const std::bad_alloc&) {
      std::snprintf(o.message, sizeof o.message, "out of memory");
      ok = false;
    }
  }
  if (!ok) {
    diag("Cannot write JPEG: %s\n", o.message[0] ? o.message : "out of memory");
    file->clear();
  }
  return ok;
}

}  // namespace stavefix
