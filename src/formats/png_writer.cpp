// PNG writers (libpng): encode_png_grey, an 8-bit grey page (one bit a
// pixel when the page is bilevel), and write_png_bgr, a colour picture; the
// resolution goes into pHYs. Compression follows WriteOptions (fast or best).
// 8-bit rows are filtered and compressed in bands on threads
// (deflate_filtered) and go out as IDAT chunks through libpng's chunk
// writer; libpng writes the rest of the file.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <new>
#include <vector>

#include "core/diagnostics.hpp"
#include "codec/deflate_settings.hpp"
#include "codec/filtered_deflate.hpp"
#include "codec/pack_row.hpp"
#include "codec/page_source.hpp"
#include "codec/page_writer.hpp"

namespace stavefix {

namespace {

// What the encode touches after setjmp, kept out of its frame.
struct PngOut {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::vector<unsigned char>* file = nullptr;
  std::vector<unsigned char> packed;  // one row of a bilevel page, eight pixels a byte
  DeflatedRows stream;  // the zlib stream of an 8-bit page's filtered rows
  std::vector<DeflatedRows::Piece> pieces;  // its pieces in order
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

/// A bilevel page's settings: no filter (they only break up runs) and plain
/// matching, level 6, or 9 for the best.
void set_one_bit_compression(png_structp png, bool best) {
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, best ? 9 : 6);
  png_set_compression_strategy(png, Z_DEFAULT_STRATEGY);
  png_set_compression_buffer_size(png, 1 << 16);
}

/// A zlib stream already made as IDAT chunks of at most 1 MiB (each from
/// one or more of its pieces), then IEND: libpng's own row writer is not
/// used, so the end is written here too. libpng may leave by longjmp, so
/// nothing here owns memory.
void write_stream(png_structp png, const std::vector<DeflatedRows::Piece>& pieces, std::size_t size) {
  constexpr std::size_t chunk = std::size_t{1} << 20;
  static const png_byte idat[5] = "IDAT", iend[5] = "IEND";
  std::size_t left = size, piece = 0, used = 0;
  while (left > 0) {
    const std::size_t n = std::min(chunk, left);
    png_write_chunk_start(png, idat, static_cast<png_uint_32>(n));
    for (std::size_t put = 0; put < n;) {
      const DeflatedRows::Piece& p = pieces[piece];
      const std::size_t take = std::min(n - put, p.size - used);
      png_write_chunk_data(png, p.data + used, take);
      put += take;
      used += take;
      if (used == p.size) {
        ++piece;
        used = 0;
      }
    }
    png_write_chunk_end(png);
    left -= n;
  }
  png_write_chunk(png, iend, nullptr, 0);
}

/// The guarded encode of grey (colour false: one byte a pixel, or one bit
/// for a bilevel page) or blue, green, red rows; no C++ object lives in this
/// frame (the packed row and an 8-bit page's stream were made before).
bool encode(PngOut* o, const GreyPage& page, bool colour, bool best) {
  if (setjmp(png_jmpbuf(o->png))) return false;
  const bool one_bit = !colour && page.bilevel;
  png_set_write_fn(o->png, o, on_write, on_flush);
  png_set_IHDR(o->png, o->info, static_cast<png_uint_32>(page.width), static_cast<png_uint_32>(page.height),
               one_bit ? 1 : 8, colour ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (one_bit) set_one_bit_compression(o->png, best);
  const unsigned long ppm = per_metre_from_dpi(page.dpi);
  if (ppm > 0)
    png_set_pHYs(o->png, o->info, static_cast<png_uint_32>(ppm), static_cast<png_uint_32>(ppm),
                 PNG_RESOLUTION_METER);
  png_write_info(o->png, o->info);
  if (!one_bit) {
    write_stream(o->png, o->pieces, o->stream.size());
    return true;
  }
  for (int y = 0; y < page.height; ++y) {
    pack_row(page.pixels + static_cast<std::size_t>(y) * page.stride, page.width, false, o->packed.data());
    png_write_row(o->png, o->packed.data());
  }
  png_write_end(o->png, o->info);
  return true;
}

/// One encode with one setting into file (the setting unused for a bilevel
/// page); false after the message.
bool encode_grey(const GreyPage& page, bool best, DeflateSettings z, int threads,
                 std::vector<unsigned char>* file, WriteScratch* scratch) {
  PngOut o;
  o.file = file;
  // The compressed rows in the scratch's memory, given back however this ends.
  struct Lend {
    DeflatedRows& stream;
    WriteScratch* scratch;
    Lend(DeflatedRows& s, WriteScratch* w) : stream(s), scratch(w) {
      if (scratch) stream.trade(scratch->runs);
    }
    ~Lend() {
      if (scratch) stream.trade(scratch->runs);
    }
  } lend{o.stream, scratch};
  file->clear();
  try {
    if (page.bilevel && !page.colour) {
      o.packed.resize((static_cast<std::size_t>(page.width) + 7) / 8);
    } else {
      FilterRows rows;
      rows.base = page.pixels;
      rows.stride = page.stride;
      rows.pixel_bytes = page.colour ? 3 : 1;
      rows.row_bytes = static_cast<std::size_t>(page.width) * static_cast<std::size_t>(rows.pixel_bytes);
      rows.rows = page.height;
      rows.bgr = page.colour;
      if (!deflate_filtered(rows, z, threads, &o.stream)) {
        diag("Cannot write PNG: compression failed\n");
        return false;
      }
      o.pieces = o.stream.pieces();
      file->reserve(o.stream.size() + 1024);
    }
  } catch (const std::bad_alloc&) {
    diag("Cannot write PNG: out of memory\n");
    return false;
  }
  o.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &o, on_error, on_warning);
  if (o.png != nullptr) o.info = png_create_info_struct(o.png);
  if (o.info == nullptr || !encode(&o, page, page.colour, best)) {
    diag("Cannot write PNG: %s\n", o.message[0] ? o.message : "out of memory");
    file->clear();
    return false;
  }
  return true;
}

}  // namespace

/// Each of the compression's candidate settings in turn (one for fast),
/// keeping the smallest file; a 1-bit page has one setting only.
bool encode_png_grey(const GreyPage& page, std::vector<unsigned char>* file, const WriteOptions& options) {
  if (!check_grey_page(page)) return false;
  const DeflateCandidates c = deflate_candidates(options.compress_best);
  if (!encode_grey(page, options.compress_best, c.settings[0], options.threads, file, options.scratch)) return false;
  const int tries = page.bilevel && !page.colour ? 1 : c.count;
  for (int k = 1; k < tries; ++k) {
    std::vector<unsigned char> other;
    if (!encode_grey(page, options.compress_best, c.settings[k], options.threads, &other, options.scratch)) return false;
    if (other.size() < file->size()) file->swap(other);
  }
  return true;
}

/// The rows are 3 * width bytes of blue, green, red; the grey page checks
/// apply with the stride measured in pixels' bytes.
bool write_png_bgr(const std::string& path, const unsigned char* bgr, std::size_t stride, int width,
                   int height, double dpi) {
  GreyPage page{bgr, width, height, stride, dpi};
  page.colour = true;
  if (!check_grey_page(page)) return false;
  std::vector<unsigned char> file;
  if (!encode_grey(page, false, deflate_candidates(false).settings[0], 0, &file, nullptr)) return false;
  return save_file(path, file);
}

}  // namespace stavefix
