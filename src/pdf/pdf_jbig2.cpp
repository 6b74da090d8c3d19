// decode_jbig2 (jbig2dec): a PDF's JBIG2Decode stream, with its global
// segments when the image has them, to packed 1-bit rows.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "pdf/pdf_codecs.hpp"

// After the standard headers: jbig2.h uses uint32_t and size_t without
// declaring them.
#include <jbig2.h>

namespace stavefix {

namespace {

/// Keeps jbig2dec's first fatal error for the refusal; the rest is quiet.
void on_message(void* data, const char* msg, Jbig2Severity severity, std::uint32_t) {
  auto* why = static_cast<std::string*>(data);
  if (severity == JBIG2_SEVERITY_FATAL && why->empty() && msg != nullptr) *why = msg;
}

// jbig2dec's contexts and page, freed in any case.
struct Contexts {
  Jbig2Ctx* globals_ctx = nullptr;
  Jbig2GlobalCtx* globals = nullptr;
  Jbig2Ctx* ctx = nullptr;
  Jbig2Image* page = nullptr;
  ~Contexts() {
    if (page != nullptr) jbig2_release_page(ctx, page);
    if (ctx != nullptr) jbig2_ctx_free(ctx);
    if (globals != nullptr) jbig2_global_ctx_free(globals);
    else if (globals_ctx != nullptr) jbig2_ctx_free(globals_ctx);
  }
};

}  // namespace

/// The page must come out exactly width x height; its rows are copied out
/// at (width + 7) / 8 bytes, 1 for black as JBIG2 has it.
bool decode_jbig2(const std::string& data, const std::string& globals, int width, int height,
                  std::vector<unsigned char>* rows, std::string* message) {
  std::string why;
  Contexts c;
  if (!globals.empty()) {
    c.globals_ctx = jbig2_ctx_new(nullptr, JBIG2_OPTIONS_EMBEDDED, nullptr, on_message, &why);
    if (c.globals_ctx == nullptr ||
        jbig2_data_in(c.globals_ctx, reinterpret_cast<const unsigned char*>(globals.data()), globals.size()) < 0) {
      *message = why.empty() ? "damaged JBIG2 globals" : why;
      return false;
    }
    c.globals = jbig2_make_global_ctx(c.globals_ctx);  // takes the context over
  }
  c.ctx = jbig2_ctx_new(nullptr, JBIG2_OPTIONS_EMBEDDED, c.globals, on_message, &why);
  if (c.ctx == nullptr || jbig2_data_in(c.ctx, reinterpret_cast<const unsigned char*>(data.data()), data.size()) < 0) {
    *message = why.empty() ? "a damaged JBIG2 stream" : why;
    return false;
  }
  jbig2_complete_page(c.ctx);
  c.page = jbig2_page_out(c.ctx);
  if (c.page == nullptr || c.page->width != static_cast<std::uint32_t>(width) ||
      c.page->height != static_cast<std::uint32_t>(height)) {
    *message = why.empty() ? "a JBIG2 page that disagrees with its image" : why;
    return false;
  }
  const std::size_t row = (static_cast<std::size_t>(width) + 7) / 8;
  try {
    rows->resize(row * height);
  } catch (const std::bad_alloc&) {
    *message = "out of memory";
    return false;
  }
  for (int y = 0; y < height; ++y)
    std::memcpy(rows->data() + row * y, c.page->data + static_cast<std::size_t>(c.page->stride) * y, row);
  return true;
}

}  // namespace stavefix
