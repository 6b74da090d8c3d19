// view_pixels: grey and grey-with-alpha views to grey rows, the others to
// blue, green, red, each pixel with alpha flattened onto white (on_white).
#include "api/view_pixels.hpp"

#include <cstring>

#include "core/on_white.hpp"

namespace stavefix {

void view_pixels(const ImageView& image, DecodedPage* page) {
  const std::size_t w = static_cast<std::size_t>(image.width);
  const int in = image.channels;
  // Views of one or two channels become one grey byte a pixel, and three or four become three;
  // alpha is folded in and not kept.
  const int n = in <= 2 ? 1 : 3;
  page->width = image.width;
  page->height = image.height;
  page->channels = n;
  page->bgr.resize(n * w * static_cast<std::size_t>(image.height));
  for (int y = 0; y < image.height; ++y) {
    // A negative stride steps back from pixels, so rows may run bottom-up in memory.
    const unsigned char* p = image.pixels + y * image.stride;
    unsigned char* q = page->bgr.data() + n * w * static_cast<std::size_t>(y);
    switch (in) {
      case 1:
        std::memcpy(q, p, w);
        break;
      case 2:
        for (std::size_t x = 0; x < w; ++x, p += 2) q[x] = on_white(p[0], p[1]);
        break;
      case 3:
        for (std::size_t x = 0; x < w; ++x, p += 3, q += 3) {
          // Red and blue swap places: the view is red, green, blue and the page is blue, green,
          // red.
          q[0] = p[2];
          q[1] = p[1];
          q[2] = p[0];
        }
        break;
      // Only four channels reach here, since write_file and Straightener check the view with
      // check_image before calling.
      default:
        for (std::size_t x = 0; x < w; ++x, p += 4, q += 3) {
          q[0] = on_white(p[2], p[3]);
          q[1] = on_white(p[1], p[3]);
          q[2] = on_white(p[0], p[3]);
        }
    }
  }
}

}  // namespace stavefix
