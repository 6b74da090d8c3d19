// Area-weighted forward warp of z through zx, zy into zo.
// Every source pixel's footprint is split into four sub-cells and shared by area.
#pragma once

#include "core/page.hpp"

namespace stavefix {

// Resamples z through the displacement planes into zo (W x H planes, any stride).
// Fatal reports ("NY is too small", "NX is too small", "Undefined
// configuration") end the run with status 1.
void warp(PlaneRows z, PlaneRows zo, PlaneRows zx, PlaneRows zy, int W, int H);

}  // namespace stavefix
