// Conversions between the pixel buffer and the grey planes: image_to_grey at
// the start of a page, grey_to_image after the warp.
#pragma once

namespace stavefix {

// Builds z (darkness stretched to 0..255) from image; sets zx to 0, zy to NaN.
void image_to_grey(int W, int H);

// Turns zo back into image: NaN and negatives white, above 255 black.
void grey_to_image(int W, int H);

}  // namespace stavefix
