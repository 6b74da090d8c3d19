// decode_jpx (openjpeg): a PDF's JPXDecode stream, a JPEG 2000 file (JP2)
// or bare codestream, from memory to 8-bit components.
#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "pdf/pdf_codecs.hpp"

namespace stavefix {

namespace {

// The stream's bytes and openjpeg's place in them.
struct Memory {
  const std::string* data;
  std::size_t pos = 0;
};

/// openjpeg's read from the bytes: up to n from the position, -1 at the end.
OPJ_SIZE_T mem_read(void* buf, OPJ_SIZE_T n, void* user) {
  auto* m = static_cast<Memory*>(user);
  if (m->pos >= m->data->size()) return static_cast<OPJ_SIZE_T>(-1);  // end of stream
  const std::size_t k = std::min<std::size_t>(n, m->data->size() - m->pos);
  std::memcpy(buf, m->data->data() + m->pos, k);
  m->pos += k;
  return k;
}

/// openjpeg's skip forward, held to the bytes left.
OPJ_OFF_T mem_skip(OPJ_OFF_T n, void* user) {
  auto* m = static_cast<Memory*>(user);
  const OPJ_OFF_T room = static_cast<OPJ_OFF_T>(m->data->size() - std::min(m->pos, m->data->size()));
  const OPJ_OFF_T k = n < 0 ? 0 : std::min(n, room);
  m->pos += static_cast<std::size_t>(k);
  return k;
}

/// openjpeg's seek to a position within the bytes.
OPJ_BOOL mem_seek(OPJ_OFF_T at, void* user) {
  auto* m = static_cast<Memory*>(user);
  if (at < 0 || static_cast<std::size_t>(at) > m->data->size()) return OPJ_FALSE;
  m->pos = static_cast<std::size_t>(at);
  return OPJ_TRUE;
}

/// Keeps openjpeg's first error for the refusal.
void on_error(const char* msg, void* user) {
  auto* why = static_cast<std::string*>(user);
  if (why->empty() && msg != nullptr) {
    *why = msg;
    while (!why->empty() && why->back() == '\n') why->pop_back();
  }
}

/// openjpeg's warnings and notes: not printed.
void quiet(const char*, void*) {}

// openjpeg's stream, codec and image, freed in any case.
struct Openjpeg {
  opj_stream_t* stream = nullptr;
  opj_codec_t* codec = nullptr;
  opj_image_t* image = nullptr;
  ~Openjpeg() {
    if (image != nullptr) opj_image_destroy(image);
    if (codec != nullptr) opj_destroy_codec(codec);
    if (stream != nullptr) opj_stream_destroy(stream);
  }
};

}  // namespace

/// The header's size is checked before decoding. Every component must
/// cover the whole picture (no subsampling) with at most 16 bits; each is
/// scaled to 8 bits (signed ones shifted to unsigned first). YCC pictures
/// are refused: their colours are the renderer's business.
bool decode_jpx(const std::string& data, int max_side, int* width, int* height, int* components,
                std::vector<unsigned char>* samples, std::string* message) {
  static const unsigned char jp2_magic[] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' '};
  const bool jp2 = data.size() >= 8 && std::memcmp(data.data(), jp2_magic, 8) == 0;
  std::string why;
  Memory mem{&data};
  Openjpeg o;
  o.stream = opj_stream_create(1 << 16, OPJ_TRUE);
  o.codec = opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  if (o.stream == nullptr || o.codec == nullptr) {
    *message = "out of memory";
    return false;
  }
  opj_stream_set_user_data(o.stream, &mem, nullptr);
  opj_stream_set_user_data_length(o.stream, data.size());
  opj_stream_set_read_function(o.stream, mem_read);
  opj_stream_set_skip_function(o.stream, mem_skip);
  opj_stream_set_seek_function(o.stream, mem_seek);
  opj_set_error_handler(o.codec, on_error, &why);
  opj_set_warning_handler(o.codec, quiet, nullptr);
  opj_set_info_handler(o.codec, quiet, nullptr);
  opj_dparameters_t params;
  opj_set_default_decoder_parameters(&params);
  if (!opj_setup_decoder(o.codec, &params) || !opj_read_header(o.stream, o.codec, &o.image) || o.image == nullptr) {
    *message = why.empty() ? "a damaged JPEG 2000 header" : why;
    return false;
  }
  const long long w = static_cast<long long>(o.image->x1) - o.image->x0;
  const long long h = static_cast<long long>(o.image->y1) - o.image->y0;
  const int n = static_cast<int>(o.image->numcomps);
  if (w < 1 || h < 1 || w > max_side || h > max_side || (n != 1 && n != 3 && n != 4)) {
    *message = "a JPEG 2000 picture of a size or layout out of range";
    return false;
  }
  if (o.image->color_space == OPJ_CLRSPC_SYCC || o.image->color_space == OPJ_CLRSPC_EYCC) {
    *message = "a JPEG 2000 picture in YCC";
    return false;
  }
  if (!opj_decode(o.codec, o.stream, o.image) || !opj_end_decompress(o.codec, o.stream)) {
    *message = why.empty() ? "a damaged JPEG 2000 stream" : why;
    return false;
  }
  for (int k = 0; k < n; ++k) {
    const opj_image_comp_t& c = o.image->comps[k];
    if (c.w != static_cast<OPJ_UINT32>(w) || c.h != static_cast<OPJ_UINT32>(h) || c.dx != 1 || c.dy != 1 ||
        c.prec < 1 || c.prec > 16 || c.data == nullptr) {
      *message = "a JPEG 2000 component that does not cover the picture";
      return false;
    }
  }
  samples->resize(static_cast<std::size_t>(w) * h * n);
  for (int k = 0; k < n; ++k) {
    const opj_image_comp_t& c = o.image->comps[k];
    const long long max = (1LL << c.prec) - 1, shift = c.sgnd ? 1LL << (c.prec - 1) : 0;
    const std::size_t count = static_cast<std::size_t>(w) * h;
    for (std::size_t i = 0; i < count; ++i) {
      const long long v = std::clamp<long long>(c.data[i] + shift, 0, max);
      (*samples)[i * n + k] = static_cast<unsigned char>((v * 255 + max / 2) / max);
    }
  }
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  *components = n;
  return true;
}

}  // namespace stavefix
