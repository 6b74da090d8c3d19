// Conversions between the pixel buffer and the grey planes: image_to_grey at
// the start of a page, grey_to_image after the warp.
#pragma once

#include "core/page.hpp"

namespace stavefix {

// Builds pg.z (darkness stretched to 0..255) from pg.image; sets zx to 0 (zero_shear).
// zy is left for the field, which writes all of it.
void image_to_grey(Page& pg);

// Turns pg.zo back into pg.image: NaN and negatives white, above 255 black.
void grey_to_image(Page& pg);

}  // namespace stavefix
