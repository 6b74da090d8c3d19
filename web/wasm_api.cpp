// The library as the browser page's worker calls it: a few C functions over
// one Straightener. The worker writes a decoded picture (grey, or red,
// green, blue with or without alpha as a canvas holds it) into the buffer it
// asks for, straightens it, then reads the result through the getters until
// the next page.
#include <emscripten/emscripten.h>

#include <cstddef>
#include <string>
#include <vector>

#include <stavefix/stavefix.hpp>

#include "core/page.hpp"

namespace {

stavefix::Straightener straightener;
stavefix::StraightenResult result;
std::vector<unsigned char> input;
std::string report;

// The flags the worker passes, one bit an option.
enum Flag { colour = 1, clean = 2, bw = 4, show = 8, upright = 16 };

}  // namespace

extern "C" {

/// The largest side the library takes, so that a picture too large is
/// refused before its pixels are copied.
EMSCRIPTEN_KEEPALIVE int sf_max_side() { return stavefix::LINEPIX; }

/// Room for n bytes of picture, kept from page to page; null when memory
/// cannot be had.
EMSCRIPTEN_KEEPALIVE unsigned char* sf_input(std::size_t n) {
  try {
    input.resize(n);
  } catch (...) {
    return nullptr;
  }
  return input.data();
}

/// Straightens the width x height picture of `channels` bytes a pixel (1
/// grey, 3 RGB, 4 RGBA) in the input buffer. The browser has composed an
/// RGBA picture over white, so alpha is dropped: its rows are packed to RGB
/// in place. crop: 0 none, 1 sheet, 2 music; dpi: the page's resolution
/// when known (0 otherwise), for the report. Returns the library's status (0 ok).
EMSCRIPTEN_KEEPALIVE int sf_straighten(int width, int height, int channels, int flags, int crop, double dpi) {
  const std::size_t n = static_cast<std::size_t>(width > 0 ? width : 0) * (height > 0 ? height : 0);
  if ((channels != 1 && channels != 3 && channels != 4) || input.size() < static_cast<std::size_t>(channels) * n)
    return static_cast<int>(stavefix::Status::bad_image);
  unsigned char* p = input.data();
  if (channels == 4) {
    for (std::size_t i = 0; i < n; ++i) {
      p[3 * i] = p[4 * i];
      p[3 * i + 1] = p[4 * i + 1];
      p[3 * i + 2] = p[4 * i + 2];
    }
    channels = 3;
  }
  stavefix::ImageView view;
  view.pixels = p;
  view.width = width;
  view.height = height;
  view.stride = channels * static_cast<std::ptrdiff_t>(width);
  view.channels = channels;
  stavefix::StraightenOptions options;
  options.threads = 1;  // a worker has one thread; the bytes are the same for any count
  options.curves = false;
  options.dpi = dpi > 0 ? dpi : 0.0;
  options.colour = (flags & colour) != 0;
  options.clean = (flags & clean) != 0;
  options.bw = (flags & bw) != 0;
  options.show = (flags & show) != 0;
  options.upright = (flags & upright) != 0;
  options.crop = crop == 1 ? stavefix::CropTo::sheet : crop == 2 ? stavefix::CropTo::music : stavefix::CropTo::none;
  straightener.straighten(view, options, &result);
  report = result.page.json();
  return static_cast<int>(result.status);
}

EMSCRIPTEN_KEEPALIVE const char* sf_message() { return result.message.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* sf_report() { return report.c_str(); }
EMSCRIPTEN_KEEPALIVE int sf_staves() { return static_cast<int>(result.page.staves.size()); }
EMSCRIPTEN_KEEPALIVE int sf_width() { return result.width; }
EMSCRIPTEN_KEEPALIVE int sf_height() { return result.height; }
EMSCRIPTEN_KEEPALIVE int sf_channels() { return result.channels; }
EMSCRIPTEN_KEEPALIVE const unsigned char* sf_pixels() { return result.pixels.data(); }
EMSCRIPTEN_KEEPALIVE int sf_show_width() { return result.show_width; }
EMSCRIPTEN_KEEPALIVE int sf_show_height() { return result.show_height; }
EMSCRIPTEN_KEEPALIVE const unsigned char* sf_show() { return result.show.data(); }
EMSCRIPTEN_KEEPALIVE const char* sf_version() { return stavefix::version(); }

}  // extern "C"
