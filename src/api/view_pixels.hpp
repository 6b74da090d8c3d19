// A view handed to the library as the readers hand a page on: blue, green,
// red rows, or grey rows for a grey view, alpha flattened onto white.
#pragma once

#include <stavefix/stavefix.hpp>

#include "codec/page_source.hpp"

namespace stavefix {

// The view's pixels into page (its size, channels 1 for a grey view with or
// without alpha, else 3, and packed rows); page->bgr keeps its memory.
void view_pixels(const ImageView& image, DecodedPage* page);

}  // namespace stavefix
