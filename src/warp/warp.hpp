// Area-weighted forward warp of z through zx, zy into zo.
// Every source pixel's footprint is split into four sub-cells and shared by area.
#pragma once

#include "core/fatal.hpp"
#include "core/plane.hpp"

namespace stavefix {

// The instructions the level form's column kernels use: the best the machine
// runs, SSE2 (two pixels at a time), AVX2 (four, where the machine has it) or
// none (one pixel at a time). Every choice gives the same bits.
enum class Vectors { best, sse2, avx2, none };

struct WarpOptions {
  int threads = 1;             // bands of rows walked at once (at most 256); 0: one per core
  bool force_general = false;  // no level form: every row in the general form
  Vectors vectors = Vectors::best;
};

/// Resamples z through the displacement planes into zo (H rows, W columns).
/// The result and the reports are the same for every thread
/// count and with or without the level form. Returns status 0, or 1 and the
/// text of a fatal report ("NY is too small", "NX is too small", "Undefined
/// configuration") after printing it, with the rows after the band that met
/// it left empty; a band on a helper thread brings its report back here.
RunEnd warp(PlaneRows z, PlaneRows zo, PlaneRows zx, PlaneRows zy, int W, int H,
          const WarpOptions& opt = {});

}  // namespace stavefix
