// EXIF orientation: libexif parses the APP1 payload; the page is then turned
// or mirrored by an index mapping of the eight orientations.
#include "formats/orientation.hpp"

#include <libexif/exif-data.h>

#include <utility>
#include <vector>

namespace stavefix {

/// libexif takes the payload with its "Exif\0\0" header; the tag is looked
/// for in IFD 0 only, where the orientation of the main image lives.
int exif_orientation(const unsigned char* app1, std::size_t size) {
  if (app1 == nullptr || size < 6 || size > 0xFFFF) return 1;
  ExifData* ed = exif_data_new_from_data(app1, static_cast<unsigned int>(size));
  if (ed == nullptr) return 1;
  int value = 1;
  ExifEntry* e = exif_content_get_entry(ed->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
  if (e != nullptr && e->format == EXIF_FORMAT_SHORT && e->components >= 1 && e->data != nullptr &&
      e->size >= 2) {
    const int v = exif_get_short(e->data, exif_data_get_byte_order(ed));
    if (v >= 1 && v <= 8) value = v;
  }
  exif_data_unref(ed);
  return value;
}

/// Display pixel (X, Y) takes stored pixel (x, y) of a W x H picture:
/// 2 (x = W-1-X, y = Y), 3 (W-1-X, H-1-Y), 4 (X, H-1-Y), 5 (Y, X),
/// 6 (Y, H-1-X), 7 (W-1-Y, H-1-X), 8 (W-1-Y, X).
void apply_orientation(DecodedPage* page, int orientation, std::vector<unsigned char>& spare) {
  if (orientation < 2 || orientation > 8) return;
  const int W = page->width, H = page->height, n = page->channels;
  const bool swap = orientation >= 5;
  const int DW = swap ? H : W, DH = swap ? W : H;
  spare.resize(page->bgr.size());
  for (int Y = 0; Y < DH; ++Y) {
    unsigned char* dst = spare.data() + static_cast<std::size_t>(n) * Y * DW;
    for (int X = 0; X < DW; ++X, dst += n) {
      int x = X, y = Y;
      switch (orientation) {
        case 2: x = W - 1 - X; break;
        case 3: x = W - 1 - X, y = H - 1 - Y; break;
        case 4: y = H - 1 - Y; break;
        case 5: x = Y, y = X; break;
        case 6: x = Y, y = H - 1 - X; break;
        case 7: x = W - 1 - Y, y = H - 1 - X; break;
        default: x = W - 1 - Y, y = X; break;  // 8
      }
      const unsigned char* src = page->bgr.data() + n * (static_cast<std::size_t>(y) * W + x);
      for (int c = 0; c < n; ++c) dst[c] = src[c];
    }
  }
  page->bgr.swap(spare);
  page->width = DW;
  page->height = DH;
}

}  // namespace stavefix
