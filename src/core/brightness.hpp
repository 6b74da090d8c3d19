// How a darkness plane becomes pixels: brightness = 255 - darkness, truncated
// in single precision; no value (NaN) and negative darkness are white, above
// 255 black. The pixel buffer and the grey BMP writer both use it.
#pragma once

namespace stavefix {

/// The brightness byte of darkness v. Written without branches so that a row
/// of them becomes vector code: 255 - v is NaN for NaN, above 255 only for
/// negative v (and exactly 255 for a negative v too small to show), below 0
/// only for v above 255, and otherwise truncated as (int)(255 - v).
inline unsigned char brightness_of(float v) {
  float t = 255.0f - v;
  t = t < 0.0f ? 0.0f : t;      // NaN stays NaN
  t = t <= 255.0f ? t : 255.0f;  // and becomes 255 here
  return static_cast<unsigned char>(static_cast<int>(t));
}

/// brightness_of for n values.
inline void brightness_row(const float* z, unsigned char* out, int n) {
  for (int x = 0; x < n; ++x) out[x] = brightness_of(z[x]);
}

}  // namespace stavefix
