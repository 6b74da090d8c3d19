// The planes of the warp tests: one page record of kSide x kSide, sized once,
// with its four planes under the names the warp uses (z, zo, zx, zy).
#pragma once

#include "core/page.hpp"
#include "test_page.hpp"

namespace warptest {

// Side of the test planes and their row stride, in samples.
constexpr int kSide = 3750;

/// The page record behind the planes (its planes are zero until written).
inline stavefix::Page& plane_page() {
  static stavefix::Page pg = testpage::make(kSide, kSide);
  return pg;
}

inline const stavefix::PlaneRows z = plane_page().z;    // grey input
inline const stavefix::PlaneRows zo = plane_page().zo;  // warped output
inline const stavefix::PlaneRows zx = plane_page().zx;  // horizontal displacement
inline const stavefix::PlaneRows zy = plane_page().zy;  // vertical displacement

}  // namespace warptest
