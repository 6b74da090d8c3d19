// Conversions between the pixel buffer and the grey planes: image_to_grey at
// the start of a page, grey_to_image after the warp.
#pragma once

#include "core/page.hpp"

namespace stavefix {

// The grey plane's tone: darkness 255 - sum / 3 of a pixel's byte sum (0..765,
// a grey byte g counting as 3 g), stretched so that the page's lightest sum
// is 0 and its darkest 255 (unstretched for a page of one level).
struct DarknessStretch {
  double low = 0.0, range = 0.0;  // darkness of the lightest sum, and to the darkest
  bool stretched = false;
  // The stretched darkness of a byte sum, in the plane's single precision;
  // below 0 or above 255 for sums outside the page's own.
  float of_sum(int sum) const {
    const float dark = static_cast<float>(255.0 - sum / 3.0);
    return stretched ? static_cast<float>((dark - low) / range * 255.0) : dark;
  }
};

// The stretch of the W x H page in pg.image (its byte sums' extremes, on `threads` threads).
DarknessStretch darkness_stretch(const Picture& pg, int threads);

// Builds pg.z (darkness stretched to 0..255) from pg.image; sets zx to 0 (zero_shear).
// zy is left for the field, which writes all of it.
// Blocks of rows run on `threads` threads (the same bits for any count).
void image_to_grey(Picture& pg, int threads);

// Turns pg.zo back into pg.image: NaN and negatives white, above 255 black.
void grey_to_image(Picture& pg, int threads);

}  // namespace stavefix
