// page_output, show_output: the command line's steps after the warp, in its
// order (clean, black and white and crop; in colour clean and crop), and the pixel
// buffer's blue, green, red turned into the library's red, green, blue.
#include "api/page_output.hpp"

#include "core/brightness.hpp"
#include "document/document.hpp"
#include "pipeline/colour.hpp"

namespace stavefix {

namespace {

/// Rows of blue, green, red (stride bytes apart) as packed red, green, blue.
void to_rgb(const unsigned char* bgr, std::size_t stride, int w, int h, std::vector<unsigned char>* rgb) {
  const std::size_t row = 3 * static_cast<std::size_t>(w);
  rgb->resize(row * static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y) {
    const unsigned char* p = bgr + stride * static_cast<std::size_t>(y);
    unsigned char* q = rgb->data() + row * static_cast<std::size_t>(y);
    for (std::size_t i = 0; i < row; i += 3) {
      q[i] = p[i + 2];
      q[i + 1] = p[i + 1];
      q[i + 2] = p[i];
    }
  }
}

}  // namespace

RunEnd page_output(Page& pg, int W, int H, bool colour, const StraightenOptions& options,
                   StraightenResult* out) {
  DocumentOptions doc;
  doc.clean = options.clean;
  doc.bw = options.bw;
  doc.crop = options.crop == CropTo::sheet   ? Crop::sheet
             : options.crop == CropTo::music ? Crop::music
                                             : Crop::none;
  if (colour) {
    if (RunEnd end = warp_colour(pg, doc, &W, &H); end.ended()) return end;
    out->channels = 3;
    to_rgb(pg.image.base, static_cast<std::size_t>(pg.image.stride), W, H, &out->pixels);
  } else {
    finish_document(pg, doc, &W, &H);
    out->channels = 1;
    out->pixels.resize(static_cast<std::size_t>(W) * static_cast<std::size_t>(H));
    for (int y = 0; y < H; ++y)
      brightness_row(pg.zo[y], out->pixels.data() + static_cast<std::size_t>(y) * W, W);
  }
  out->width = W;
  out->height = H;
  return RunEnd{};
}

void show_output(ShowPage& kept, const Page& pg, StraightenResult* out) {
  draw_show(kept, pg);
  out->show_width = kept.width;
  out->show_height = kept.height;
  to_rgb(kept.bgr.data(), 3 * static_cast<std::size_t>(kept.width), kept.width, kept.height, &out->show);
}

}  // namespace stavefix
