// JPEG reader (libjpeg-turbo): baseline and progressive, grey, colour and
// CMYK, decoded straight to blue, green, red (a grey file to one byte a
// pixel), then turned upright by the EXIF orientation. libjpeg's errors leave
// through longjmp into a frame that holds no C++ object; its messages are kept
// for the one refusal line. Its warnings of damaged data (which it papers over
// with grey) refuse the page too.
// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
// jerror.h after jpeglib.h: it names the warning codes.
#include <jerror.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "core/diagnostics.hpp"
#include "codec/jpeg_warnings.hpp"
#include "formats/orientation.hpp"
#include "formats/one_page_source.hpp"
#include "codec/page_source.hpp"

namespace stavefix {

namespace {

constexpr int kMaxScans = 1000;  // a progressive file needs about ten

struct JpegState {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr err{};
  jpeg_progress_mgr progress{};
  std::jmp_buf jump{};
  bool created = false;
  std::FILE* file = nullptr;
  int max_side = 0;
  char message[JMSG_LENGTH_MAX + 120] = "";
  int orientation = 1;
  bool in_rows = false;  // past jpeg_start_decompress: output_scanline counts rows
  ReadScratch* scratch = nullptr;
  unsigned char* cmyk = nullptr;  // one row, for CMYK files only (in the scratch)
  ~JpegState() {
    if (created) jpeg_destroy_decompress(&cinfo);
    if (file != nullptr) std::fclose(file);
  }
};

/// Fatal errors: keep the text, jump back to decode_jpeg's setjmp.
void on_error(j_common_ptr c) {
  auto* s = reinterpret_cast<JpegState*>(c->client_data);
  if (s->message[0] == '\0') c->err->format_message(c, s->message);
  std::longjmp(s->jump, 1);
}

/// Where the decoder is: the end of a file cut short, else near the next
/// byte it has not taken (the entropy decoder keeps a few in hand); and for
/// a one-scan file in its rows, the row it is on (a file of many scans reads
/// all its data before the first row).
void where(JpegState* s, bool cut, char* out, std::size_t n) {
  long byte = std::ftell(s->file);
  if (!cut && byte >= 0 && s->cinfo.src != nullptr) byte -= static_cast<long>(s->cinfo.src->bytes_in_buffer);
  const int len = std::snprintf(out, n, "%s byte %ld", cut ? "at" : "near", byte);
  if (!s->in_rows || jpeg_has_multiple_scans(&s->cinfo) || len <= 0 || static_cast<std::size_t>(len) >= n) return;
  if (s->cinfo.output_scanline < s->cinfo.output_height)
    std::snprintf(out + len, n - len, ", row %u of %u", s->cinfo.output_scanline + 1, s->cinfo.output_height);
  else
    std::snprintf(out + len, n - len, ", after the last row");
}

/// Trace messages are silenced. A warning is damage libjpeg works around by
/// filling what it lost with grey; unless harmless, it refuses the page with
/// where it happened, and the decode stops there.
void on_emit(j_common_ptr c, int level) {
  if (level >= 0 || harmless_jpeg_warning(c->err->msg_code)) return;
  auto* s = reinterpret_cast<JpegState*>(c->client_data);
  char text[JMSG_LENGTH_MAX], place[80];
  c->err->format_message(c, text);
  const bool cut = c->err->msg_code == JWRN_JPEG_EOF;
  where(s, cut, place, sizeof place);
  if (cut)
    std::snprintf(s->message, sizeof s->message, "the file ends before the picture does (cut short %s)", place);
  else
    std::snprintf(s->message, sizeof s->message, "damaged data %s (%s)", place, text);
  std::longjmp(s->jump, 1);
}

/// Ends a file whose scans never stop coming (a known way to burn time).
void on_progress(j_common_ptr c) {
  auto* d = reinterpret_cast<j_decompress_ptr>(c);
  if (d->input_scan_number > kMaxScans) {
    auto* s = reinterpret_cast<JpegState*>(c->client_data);
    std::snprintf(s->message, sizeof s->message, "more than %d scans", kMaxScans);
    std::longjmp(s->jump, 1);
  }
}

/// Decodes into page, sized once the header passed the limit. Only plain
/// data and page, which lives in the caller, change after setjmp. False
/// after an error.
bool decode_jpeg(JpegState* s, DecodedPage* page) {
  if (setjmp(s->jump)) return false;
  jpeg_create_decompress(&s->cinfo);
  s->created = true;
  s->cinfo.progress = &s->progress;
  jpeg_stdio_src(&s->cinfo, s->file);
  jpeg_save_markers(&s->cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&s->cinfo, TRUE);
  const JDIMENSION w = s->cinfo.image_width, h = s->cinfo.image_height;
  if (w > static_cast<JDIMENSION>(s->max_side) || h > static_cast<JDIMENSION>(s->max_side)) {
    std::snprintf(s->message, sizeof s->message, "%u x %u is above the limit of %d", w, h, s->max_side);
    return false;
  }
  for (jpeg_saved_marker_ptr m = s->cinfo.marker_list; m != nullptr; m = m->next)
    if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 &&
        std::string_view(reinterpret_cast<char*>(m->data), 6) == std::string_view("Exif\0\0", 6)) {
      s->orientation = exif_orientation(m->data, m->data_length);
      break;
    }
  const bool cmyk = s->cinfo.jpeg_color_space == JCS_CMYK || s->cinfo.jpeg_color_space == JCS_YCCK;
  // libjpeg makes blue, green, red of a grey file by copying its one byte.
  const bool grey = s->cinfo.jpeg_color_space == JCS_GRAYSCALE;
  s->cinfo.out_color_space = cmyk ? JCS_CMYK : grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
  page->channels = grey ? 1 : 3;
  if (s->cinfo.density_unit == 1) page->dpi = s->cinfo.X_density;
  if (s->cinfo.density_unit == 2) page->dpi = dpi_from_per_metre(s->cinfo.X_density * 100.0);
  jpeg_start_decompress(&s->cinfo);
  s->in_rows = true;
  const std::size_t row = static_cast<std::size_t>(page->channels) * w;
  page->bgr.resize(row * h);
  if (cmyk) s->cmyk = grow(s->scratch->raw, 4 * static_cast<std::size_t>(w));
  while (s->cinfo.output_scanline < h) {
    unsigned char* dst = page->bgr.data() + row * s->cinfo.output_scanline;
    JSAMPROW rows[1] = {cmyk ? s->cmyk : dst};
    if (jpeg_read_scanlines(&s->cinfo, rows, 1) != 1) break;
    if (cmyk) {
      // Adobe writes CMYK inverted: each channel times K over 255 is the colour.
      const unsigned char* p = s->cmyk;
      for (JDIMENSION x = 0; x < w; ++x, p += 4, dst += 3) {
        dst[0] = static_cast<unsigned char>(p[2] * p[3] / 255);
        dst[1] = static_cast<unsigned char>(p[1] * p[3] / 255);
        dst[2] = static_cast<unsigned char>(p[0] * p[3] / 255);
      }
    }
  }
  jpeg_finish_decompress(&s->cinfo);
  page->width = static_cast<int>(w);
  page->height = static_cast<int>(h);
  return true;
}

/// A JPEG file holds one page.
class JpegSource : public OnePageSource {
 public:
  using OnePageSource::OnePageSource;

 private:
  bool decode_page(DecodedPage* page, ReadScratch& scratch) override;
};

/// Sets up the error, message and progress hooks, decodes, turns upright.
bool JpegSource::decode_page(DecodedPage* page, ReadScratch& scratch) {
  auto s = std::make_unique<JpegState>();
  s->max_side = options_.max_side;
  s->scratch = &scratch;
  s->file = std::fopen(path_.c_str(), "rb");
  if (s->file == nullptr) {
    diag("Cannot open %s\n", path_.c_str());
    return false;
  }
  s->cinfo.err = jpeg_std_error(&s->err);
  s->err.error_exit = on_error;
  s->err.emit_message = on_emit;
  s->cinfo.client_data = s.get();
  s->progress.progress_monitor = on_progress;
  page->clear();
  bool ok = false;
  try {
    ok = decode_jpeg(s.get(), page);
  } catch (const std::bad_alloc&) {
    std::snprintf(s->message, sizeof s->message, "out of memory");
  }
  if (!ok) {
    diag("Cannot read JPEG file %s: %s\n", path_.c_str(), s->message);
    page->clear();
    return false;
  }
  apply_orientation(page, s->orientation, scratch.turned);
  page->from_jpeg = true;
  return true;
}

}  // namespace

/// The file is read, and refused if need be, when its page is decoded.
std::unique_ptr<PageSource> open_jpeg(const char* path, const ReadOptions& options) {
  return std::make_unique<JpegSource>(path, options);
}

}  // namespace stavefix
