// PNG reader (libpng): every colour type and bit depth, interlaced or not,
// expanded to 8 bits with alpha flattened onto white: a grey file to one
// byte a pixel, any other to blue, green, red.
// Damage met in the image data (a CRC or zlib check that fails, the file
// cut short) refuses the page with where it was, warnings there included.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/diagnostics.hpp"
#include "core/on_white.hpp"
#include "formats/one_page_source.hpp"
#include "codec/page_source.hpp"

namespace stavefix {

namespace {

// Everything the decode touches between setjmp and a possible longjmp lives
// here, outside the frame that calls setjmp.
struct PngState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::FILE* file = nullptr;
  int max_side = 0;
  char message[320] = "";
  char warning[200] = "";  // the first warning, often the reason for an error
  enum class Phase { header, rows, end } phase = Phase::header;
  png_uint_32 height = 0;
  bool interlaced = false;
  ReadScratch* scratch = nullptr;  // the rows as libpng gives them, and their pointers
  DecodedPage* page = nullptr;     // an opaque grey picture's rows are read straight into it
  int stored = 0;                  // bytes a pixel in the rows: 1 grey, 2 grey and alpha, 4 colour and alpha
  bool one_bit = false;  // grey of one bit a pixel, no transparency
  ~PngState() {
    if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    if (file != nullptr) std::fclose(file);
  }
};

/// Where libpng is in the file: the bytes it has read, and the row of the
/// picture (with the pass of an interlaced one) or the chunks after it.
void where(const PngState* s, char* out, std::size_t n) {
  const long byte = std::ftell(s->file);
  const png_uint_32 row = png_get_current_row_number(s->png);
  if (s->phase == PngState::Phase::end || (!s->interlaced && row >= s->height))
    std::snprintf(out, n, "at byte %ld, after the last row", byte);
  else if (s->interlaced)
    std::snprintf(out, n, "at byte %ld, pass %d of 7", byte, png_get_current_pass_number(s->png) + 1);
  else
    std::snprintf(out, n, "at byte %ld, row %u of %u", byte, row + 1, s->height);
}

/// libpng's error callback: keeps the first message, with where it was
/// when it came from the picture's data, and leaves the decode.
void on_error(png_structp png, png_const_charp msg) {
  auto* s = static_cast<PngState*>(png_get_error_ptr(png));
  if (s->message[0] == '\0') {
    if (s->phase == PngState::Phase::header) {
      std::snprintf(s->message, sizeof s->message, "%s", msg);
    } else {
      char place[80];
      where(s, place, sizeof place);
      const bool cut = std::feof(s->file) != 0;
      std::snprintf(s->message, sizeof s->message, "%s %s (%s)", cut ? "the file is cut short" : "damaged data",
                    place, msg);
    }
  }
  png_longjmp(png, 1);
}

/// Warnings before the picture (bad gamma, odd chunks) do not stop the page
/// and are not printed; the first is kept, since libpng warns of a size
/// above the limit and then fails with only "Invalid IHDR data". In the
/// picture's data (IDAT, read on past the last row for zlib's check) a
/// warning is damage libpng steps over, so the page is refused as for an
/// error; a later chunk's (text, time) costs no pixel.
void on_warning(png_structp png, png_const_charp msg) {
  auto* s = static_cast<PngState*>(png_get_error_ptr(png));
  if (s->phase == PngState::Phase::rows || (s->phase == PngState::Phase::end && std::strncmp(msg, "IDAT", 4) == 0))
    on_error(png, msg);
  if (s->warning[0] == '\0') std::snprintf(s->warning, sizeof s->warning, "%s", msg);
}

/// Reads the whole picture: an opaque grey one into the page, one byte a
/// pixel; a grey one with alpha as grey, alpha; any other as blue, green,
/// red, alpha (these two into the scratch rows). No C++ object lives in this
/// frame, so a longjmp back to setjmp skips nothing. False after libpng
/// reported an error; true with width and height set.
bool decode_png(PngState* s, png_uint_32* width, png_uint_32* height, double* dpi) {
  if (setjmp(png_jmpbuf(s->png))) return false;
  png_init_io(s->png, s->file);
  png_set_user_limits(s->png, static_cast<png_uint_32>(s->max_side), static_cast<png_uint_32>(s->max_side));
  png_set_chunk_malloc_max(s->png, 8u << 20);
  png_read_info(s->png, s->info);
  *width = png_get_image_width(s->png, s->info);
  *height = png_get_image_height(s->png, s->info);
  const int colour = png_get_color_type(s->png, s->info);
  const bool grey = (colour & PNG_COLOR_MASK_COLOR) == 0;
  const bool alpha = (colour & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(s->png, s->info, PNG_INFO_tRNS);
  png_set_expand(s->png);  // palette to RGB, small grey to 8 bits, tRNS to alpha
  if (png_get_bit_depth(s->png, s->info) == 16) png_set_scale_16(s->png);
  if (!grey) {
    png_set_bgr(s->png);
    if (!alpha) png_set_filler(s->png, 0xFF, PNG_FILLER_AFTER);
  }
  s->stored = grey ? (alpha ? 2 : 1) : 4;
  s->one_bit = grey && !alpha && png_get_bit_depth(s->png, s->info) == 1;
  png_set_interlace_handling(s->png);
  png_read_update_info(s->png, s->info);
  if (png_get_rowbytes(s->png, s->info) != static_cast<std::size_t>(s->stored) * *width)
    png_error(s->png, "unexpected row layout");
  png_uint_32 xres = 0, yres = 0;
  int unit = 0;
  if (png_get_pHYs(s->png, s->info, &xres, &yres, &unit) && unit == PNG_RESOLUTION_METER)
    *dpi = dpi_from_per_metre(xres);
  const std::size_t row = static_cast<std::size_t>(s->stored) * *width;
  // The sizes passed the user limits in png_read_info, so this is bounded.
  unsigned char* base = nullptr;
  if (s->stored == 1) {
    s->page->bgr.resize(row * *height);
    base = s->page->bgr.data();
  } else {
    base = grow(s->scratch->raw, row * *height);
  }
  png_bytep* rows = grow(s->scratch->rows, *height);
  for (png_uint_32 y = 0; y < *height; ++y) rows[y] = base + row * y;
  s->height = *height;
  s->interlaced = png_get_interlace_type(s->png, s->info) != PNG_INTERLACE_NONE;
  s->phase = PngState::Phase::rows;
  png_read_image(s->png, rows);
  s->phase = PngState::Phase::end;
  png_read_end(s->png, nullptr);
  return true;
}

/// The size in the file's IHDR when the file starts as a PNG does (libpng
/// refuses a size above its limits only as "Invalid IHDR data"); false when
/// it does not. The file is read from the start and left there.
bool header_size(std::FILE* f, png_uint_32* width, png_uint_32* height) {
  unsigned char b[24];
  const bool read = std::fread(b, 1, sizeof b, f) == sizeof b;
  std::rewind(f);
  if (!read || png_sig_cmp(b, 0, 8) != 0 || std::memcmp(b + 12, "IHDR", 4) != 0) return false;
  auto be32 = [&](int at) {
    return static_cast<png_uint_32>(b[at]) << 24 | static_cast<png_uint_32>(b[at + 1]) << 16 |
           static_cast<png_uint_32>(b[at + 2]) << 8 | b[at + 3];
  };
  *width = be32(16);
  *height = be32(20);
  return true;
}

/// A PNG file holds one page; it is decoded when asked for.
class PngSource : public OnePageSource {
 public:
  using OnePageSource::OnePageSource;

 private:
  bool decode_page(DecodedPage* page, ReadScratch& scratch) override;
};

/// Decodes, then flattens each pixel that has alpha onto white:
/// c * a + 255 * (255 - a), divided by 255 and rounded.
bool PngSource::decode_page(DecodedPage* page, ReadScratch& scratch) {
  auto s = std::make_unique<PngState>();
  s->max_side = options_.max_side;
  s->scratch = &scratch;
  s->page = page;
  s->file = std::fopen(path_.c_str(), "rb");
  if (s->file == nullptr) {
    diag("Cannot open %s\n", path_.c_str());
    return false;
  }
  png_uint_32 hw = 0, hh = 0;
  if (header_size(s->file, &hw, &hh) && (hw > static_cast<png_uint_32>(s->max_side) ||
                                         hh > static_cast<png_uint_32>(s->max_side))) {
    diag("Cannot read PNG file %s: it is %u x %u pixels, above the limit of %d pixels a side\n", path_.c_str(), hw,
         hh, s->max_side);
    return false;
  }
  s->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, s.get(), on_error, on_warning);
  if (s->png != nullptr) s->info = png_create_info_struct(s->png);
  if (s->info == nullptr) {
    diag("Cannot read PNG file %s: out of memory\n", path_.c_str());
    return false;
  }
  png_uint_32 w = 0, h = 0;
  double dpi = 0.0;
  bool ok = false;
  try {
    ok = decode_png(s.get(), &w, &h, &dpi);
  } catch (const std::bad_alloc&) {
    std::snprintf(s->message, sizeof s->message, "out of memory");
  }
  if (!ok) {
    page->clear();
    const bool header = s->phase == PngState::Phase::header && s->warning[0] != '\0';
    diag("Cannot read PNG file %s: %s%s%s%s\n", path_.c_str(), s->message,
                 header ? " (" : "", header ? s->warning : "", header ? ")" : "");
    return false;
  }
  page->width = static_cast<int>(w);
  page->height = static_cast<int>(h);
  page->dpi = dpi;
  page->channels = s->stored == 4 ? 3 : 1;
  page->one_bit = s->one_bit;
  if (s->stored == 1) return true;  // read in place
  const std::size_t n = static_cast<std::size_t>(w) * h;
  page->bgr.resize(static_cast<std::size_t>(page->channels) * n);
  const unsigned char* src = scratch.raw.data();
  unsigned char* dst = page->bgr.data();
  const int c = page->channels;
  for (std::size_t i = 0; i < n; ++i, src += c + 1, dst += c) {
    const unsigned a = src[c];
    for (int k = 0; k < c; ++k) dst[k] = on_white(src[k], a);
  }
  return true;
}

}  // namespace

/// The file is read, and refused if need be, when its page is decoded.
std::unique_ptr<PageSource> open_png(const char* path, const ReadOptions& options) {
  return std::make_unique<PngSource>(path, options);
}

}  // namespace stavefix
