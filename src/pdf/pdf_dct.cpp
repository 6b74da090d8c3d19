// decode_dct (libjpeg-turbo): a PDF's DCTDecode stream from memory to its
// components, which the image's colour space and /Decode array then read.
// Errors leave through longjmp into a frame that holds no C++ object.
// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
// jerror.h after jpeglib.h: it names the warning codes.
#include <jerror.h>

#include <csetjmp>
#include <new>
#include <string>
#include <vector>

#include "codec/jpeg_warnings.hpp"
#include "pdf/pdf_codecs.hpp"

namespace stavefix {

namespace {

struct DctState {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr err{};
  std::jmp_buf jump{};
  bool created = false;
  bool cut_short = false;
  char message[JMSG_LENGTH_MAX + 40] = "";
  ~DctState() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

void on_error(j_common_ptr c) {
  auto* s = reinterpret_cast<DctState*>(c->client_data);
  if (s->message[0] == '\0') c->err->format_message(c, s->message);
  std::longjmp(s->jump, 1);
}

/// Trace messages are silenced. A stream cut short is remembered and
/// refused once the rows are read; any other warning but a harmless one is
/// damaged data, refused at once with libjpeg's words.
void on_emit(j_common_ptr c, int level) {
  if (level >= 0 || harmless_jpeg_warning(c->err->msg_code)) return;
  auto* s = reinterpret_cast<DctState*>(c->client_data);
  if (c->err->msg_code == JWRN_JPEG_EOF) {
    s->cut_short = true;
    return;
  }
  char text[JMSG_LENGTH_MAX];
  c->err->format_message(c, text);
  std::snprintf(s->message, sizeof s->message, "damaged JPEG data (%s)", text);
  std::longjmp(s->jump, 1);
}

/// The guarded decode; samples is sized after the header passed the limit.
bool run(DctState* s, const std::string& data, int max_side, int* width, int* height, int* components,
         std::vector<unsigned char>* samples) {
  if (setjmp(s->jump)) return false;
  jpeg_create_decompress(&s->cinfo);
  s->created = true;
  jpeg_mem_src(&s->cinfo, reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&s->cinfo, TRUE);
  const JDIMENSION w = s->cinfo.image_width, h = s->cinfo.image_height;
  if (w > static_cast<JDIMENSION>(max_side) || h > static_cast<JDIMENSION>(max_side)) {
    std::snprintf(s->message, sizeof s->message, "%u x %u is above the limit of %d", w, h, max_side);
    return false;
  }
  switch (s->cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE: s->cinfo.out_color_space = JCS_GRAYSCALE; break;
    case JCS_CMYK:
    case JCS_YCCK: s->cinfo.out_color_space = JCS_CMYK; break;
    default: s->cinfo.out_color_space = JCS_RGB; break;
  }
  jpeg_start_decompress(&s->cinfo);
  const int n = s->cinfo.output_components;
  const std::size_t row = static_cast<std::size_t>(w) * n;
  samples->resize(row * h);
  while (s->cinfo.output_scanline < h) {
    JSAMPROW rows[1] = {samples->data() + row * s->cinfo.output_scanline};
    if (jpeg_read_scanlines(&s->cinfo, rows, 1) != 1) break;
  }
  jpeg_finish_decompress(&s->cinfo);
  if (s->cut_short) {
    std::snprintf(s->message, sizeof s->message, "the JPEG stream ends before the picture does");
    return false;
  }
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  *components = n;
  return true;
}

/// The header alone, guarded like run.
bool read_size(DctState* s, const std::string& data, int* width, int* height) {
  if (setjmp(s->jump)) return false;
  jpeg_create_decompress(&s->cinfo);
  s->created = true;
  jpeg_mem_src(&s->cinfo, reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned long>(data.size()));
  if (jpeg_read_header(&s->cinfo, TRUE) != JPEG_HEADER_OK) return false;
  *width = static_cast<int>(s->cinfo.image_width);
  *height = static_cast<int>(s->cinfo.image_height);
  return true;
}

}  // namespace

/// No pixel is decoded: the frame header's size.
bool dct_size(const std::string& data, int* width, int* height) {
  DctState s;
  s.cinfo.err = jpeg_std_error(&s.err);
  s.err.error_exit = on_error;
  s.err.emit_message = on_emit;
  s.cinfo.client_data = &s;
  return read_size(&s, data, width, height);
}

/// Out of memory is a refusal like any other.
bool decode_dct(const std::string& data, int max_side, int* width, int* height, int* components,
                std::vector<unsigned char>* samples, std::string* message) {
  DctState s;
  s.cinfo.err = jpeg_std_error(&s.err);
  s.err.error_exit = on_error;
  s.err.emit_message = on_emit;
  s.cinfo.client_data = &s;
  bool ok = false;
  try {
    ok = run(&s, data, max_side, width, height, components, samples);
  } catch (const std::bad_alloc&) {
    std::snprintf(s.message, sizeof s.message, "out of memory");
  }
  if (!ok) {
    *message = s.message;
    samples->clear();
  }
  return ok;
}

}  // namespace stavefix
