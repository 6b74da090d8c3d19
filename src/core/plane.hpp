// Row access to a single-precision plane: p[y][x], rows `stride` floats apart.
// Every stage indexes planes this way, so a plane may be sized by the page.
#pragma once

#include <cstddef>

namespace stavefix {

struct PlaneRows {
  float* base = nullptr;    // row 0
  std::ptrdiff_t stride = 0;  // floats between the starts of two rows

  PlaneRows() = default;
  PlaneRows(float* b, std::ptrdiff_t s) : base(b), stride(s) {}
  // A two-dimensional array of N columns.
  template <std::size_t N>
  PlaneRows(float (*rows)[N]) : base(&rows[0][0]), stride(static_cast<std::ptrdiff_t>(N)) {}

  float* operator[](std::ptrdiff_t y) const { return base + y * stride; }
};

}  // namespace stavefix
