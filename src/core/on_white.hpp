// A pixel with alpha flattened onto white paper, as every reader and the
// library flatten it.
#pragma once

namespace stavefix {

/// c * a + 255 * (255 - a), divided by 255 and rounded: the byte c seen at
/// opacity a (0 clear, 255 opaque) over white.
inline unsigned char on_white(unsigned c, unsigned a) {
  return static_cast<unsigned char>((c * a + 255 * (255 - a) + 127) / 255);
}

}  // namespace stavefix
