// Resolution helpers: dots per inch from a BMP header and from dots per metre.
#include <cmath>
#include <cstdio>

#include "codec/page_source.hpp"

namespace stavefix {

/// 0.0254 metre to the inch; a value within 0.05 of a whole number is that
/// number, since files store rounded dots per metre.
double dpi_from_per_metre(double per_metre) {
  if (!(per_metre > 0) || !std::isfinite(per_metre)) return 0.0;
  const double dpi = per_metre * 0.0254;
  const double whole = std::round(dpi);
  return std::fabs(dpi - whole) < 0.05 ? whole : dpi;
}

/// Rounded to the nearest whole dot per metre; 0 for no resolution.
unsigned long per_metre_from_dpi(double dpi) {
  if (!(dpi > 0) || !std::isfinite(dpi) || dpi > 1e6) return 0;
  return static_cast<unsigned long>(std::lround(dpi / 0.0254));
}

/// biXPelsPerMeter sits at byte 38 of a file with an info header (size >= 40).
double bmp_dpi(const char* path) {
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return 0.0;
  unsigned char h[42];
  const bool ok = std::fread(h, 1, sizeof h, f) == sizeof h;
  std::fclose(f);
  if (!ok || h[0] != 'B' || h[1] != 'M') return 0.0;
  const unsigned long size = h[14] | h[15] << 8 | h[16] << 16 | static_cast<unsigned long>(h[17]) << 24;
  if (size < 40) return 0.0;
  const long ppm = static_cast<long>(h[38] | h[39] << 8 | h[40] << 16 | static_cast<unsigned long>(h[41]) << 24);
  return ppm > 0 && ppm < 1000000 ? dpi_from_per_metre(static_cast<double>(ppm)) : 0.0;
}

}  // namespace stavefix
