// The grey byte of a blue, green, red pixel as every writer stores it, in
// integers so that the BMP writer and the other formats agree to the byte.
// (The reader's tally weighs the channels alike, in double: page/page_tone.cpp.)
#pragma once

namespace stavefix {

/// (299 R + 587 G + 114 B) / 1000 of the pixel whose blue, green and red
/// bytes start at p.
inline unsigned char grey_of_bgr(const unsigned char* p) {
  return static_cast<unsigned char>((299 * p[2] + 587 * p[1] + 114 * p[0]) / 1000);
}

}  // namespace stavefix
