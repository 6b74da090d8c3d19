// PNG writers (libpng): encode_png_grey, an 8-bit grey page, and
// write_png_bgr, a colour picture; the resolution goes into pHYs.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <new>
#include <vector>

#include "core/diagnostics.hpp"
#include "formats/page_source.hpp"
#include "formats/page_writer.hpp"

namespace stavefix {

namespace {

// What the encode touches after setjmp, kept out of its frame.
struct PngOut {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::vector<unsigned char>* file = nullptr;
  char message[200] = "";
  ~PngOut() {
    if (png != nullptr) png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
  }
};

/// Keeps libpng's message and leaves the encode.
void on_error(png_structp png, png_const_charp msg) {
  auto* o = static_cast<PngOut*>(png_get_error_ptr(png));
  if (o->message[0] == '\0') std::snprintf(o->message, sizeof o->message, "%s", msg);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

/// Appends libpng's output to the file bytes; a failed append is an error.
void on_write(png_structp png, png_bytep data, png_size_t n) {
  auto* o = static_cast<PngOut*>(png_get_io_ptr(png));
  try {
    o->file->insert(o->file->end(), data, data + n);
  } catch (const std::bad_alloc&) {
    png_error(png, "out of memory");
  }
}

void on_flush(png_structp) {}

/// The guarded encode of grey (colour false: one byte a pixel) or blue,
/// green, red rows; no C++ object lives in this frame.
bool encode(PngOut* o, const GreyPage& page, bool colour) {
  if (setjmp(png_jmpbuf(o->png))) return false;
  png_set_write_fn(o->png, o, on_write, on_flush);
  png_set_IHDR(o->png, o->info, static_cast<png_uint_32>(page.width), static_cast<png_uint_32>(page.height), 8,
               colour ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (colour) png_set_bgr(o->png);
  const unsigned long ppm = per_metre_from_dpi(page.dpi);
  if (ppm > 0)
    png_set_pHYs(o->png, o->info, static_cast<png_uint_32>(ppm), static_cast<png_uint_32>(ppm),
                 PNG_RESOLUTION_METER);
  png_write_info(o->png, o->info);
  for (int y = 0; y < page.height; ++y)
    png_write_row(o->png, page.pixels + static_cast<std::size_t>(y) * page.stride);
  png_write_end(o->png, o->info);
  return true;
}

}  // namespace

/// One message when libpng refuses.
bool encode_png_grey(const GreyPage& page, std::vector<unsigned char>* file) {
  if (!check_grey_page(page)) return false;
  PngOut o;
  o.file = file;
  file->clear();
  o.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &o, on_error, on_warning);
  if (o.png != nullptr) o.info = png_create_info_struct(o.png);
  if (o.info == nullptr || !encode(&o, page, false)) {
    diag("Cannot write PNG: %s\n", o.message[0] ? o.message : "out of memory");
    file->clear();
    return false;
  }
  return true;
}

/// The rows are 3 * width bytes of blue, green, red; the grey page checks
/// apply with the stride measured in pixels' bytes.
bool write_png_bgr(const std::string& path, const unsigned char* bgr, std::size_t stride, int width,
                   int height, double dpi) {
  const GreyPage page{bgr, width, height, stride, dpi};
  if (!check_grey_page(page) || stride < 3 * static_cast<std::size_t>(width)) return false;
  std::vector<unsigned char> file;
  PngOut o;
  o.file = &file;
  o.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &o, on_error, on_warning);
  if (o.png != nullptr) o.info = png_create_info_struct(o.png);
  if (o.info == nullptr || !encode(&o, page, true)) {
    diag("Cannot write PNG: %s\n", o.message[0] ? o.message : "out of memory");
    return false;
  }
  return save_file(path, file);
}

}  // namespace stavefix
