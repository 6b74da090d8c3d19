// Linear interpolation: the blend of two values, and where a pixel lies
// between the centres of a grid of square tiles (a map measured per tile is
// read bilinearly: along one axis, then the other).
#pragma once

namespace stavefix {

// Where a pixel lies between two neighbouring tile centres along one axis:
// the two tiles and the weight of the second.
struct TileSpan {
  int i0, i1;
  double f;
};

/// tile_span: pixel v among n tiles T pixels wide (tile i's centre at pixel
/// i T + (T - 1) / 2): t = (v + 0.5) / T - 0.5 in tile units; before the first
/// centre and past the last the nearest centre holds alone (i0 == i1, f 0).
inline TileSpan tile_span(int v, int n, int T) {
  const double t = (v + 0.5) / T - 0.5;
  if (t <= 0.0) return {0, 0, 0.0};
  if (t >= n - 1) return {n - 1, n - 1, 0.0};
  const int i0 = static_cast<int>(t);
  return {i0, i0 + 1, t - i0};
}

/// blend: a * (1 - f) + b * f, in that order (a's share, then b's: the bits
/// of every map read through it depend on that order). For finite values f 0
/// gives a and f 1 gives b (a -0 as +0); between them a linear ramp is met
/// up to rounding (exactly where the values and f are short binary
/// fractions). A NaN in either comes back as NaN, whatever f is.
inline double blend(double a, double b, double f) { return a * (1 - f) + b * f; }

}  // namespace stavefix
