// The EXIF orientation of a photo: read from an APP1 marker and applied to a
// decoded page so that it stands as the photo is meant to be seen.
#pragma once

#include <cstddef>
#include <vector>

#include "codec/page_source.hpp"

namespace stavefix {

// The Orientation tag (1 to 8) of an APP1 marker's payload ("Exif\0\0" and a
// TIFF structure); 1 when there is none or it is out of range.
int exif_orientation(const unsigned char* app1, std::size_t size);

// Turns and mirrors page in place for an orientation of 2 to 8 (5 to 8 swap
// width and height); 1 and unknown values leave it as it is. The turned
// picture is made in `spare`, which then trades places with the page's.
void apply_orientation(DecodedPage* page, int orientation, std::vector<unsigned char>& spare);

}  // namespace stavefix
