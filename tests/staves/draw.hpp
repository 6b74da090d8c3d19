// Hand-drawn grey planes for the stave detector's tests: paper 0, ink 255,
// one-row staff lines at whole rows, so every line position is known exactly.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "core/page.hpp"
#include "staves/detection.hpp"
#include "staves/staves.hpp"
#include "staves/tracker.hpp"
#include "test_page.hpp"

namespace testdraw {

using namespace stavefix;

// The page record of the detector tests, and detection's scratch.
inline Page pg;
inline Detection det;

// Sizes pg for a W x H page and clears it, with 64 plane rows below the page
// set to below_page (no search may read them); the stave rows get junk, as an
// earlier page could leave them.
inline void clear(int W, int H, float below_page = 0.0f) {
  testpage::size(pg, W, H, 64);
  for (int y = 0; y < H + 64; ++y)
    for (int x = 0; x < W; ++x) pg.z[y][x] = (y < H) ? 0.0f : below_page;
  for (int s = 0; s < pg.stave_rows; ++s) {
    for (int x = 0; x < W; ++x) pg.measured_centre[s][x] = pg.smooth_centre[s][x] = 77.0;
    pg.nfull[s] = 0;
  }
}

// Ink of value v on row y over columns x0..x1.
inline void hline(int y, int x0, int x1, float v = 255.0f) {
  for (int x = x0; x <= x1; ++x) pg.z[y][x] = v;
}

// Five one-row lines over columns x0..x1: the lowest at row `bottom`, each next
// one gaps[k] rows above the one before.
inline void stave(int bottom, const int gaps[4], int x0, int x1) {
  int y = bottom;
  hline(y, x0, x1);
  for (int k = 0; k < 4; ++k) {
    y -= gaps[k];
    hline(y, x0, x1);
  }
}

// A regular stave centred on row c with the given spacing.
inline void even_stave(int c, int spacing, int x0, int x1) {
  const int g[4] = {spacing, spacing, spacing, spacing};
  stave(c + 2 * spacing, g, x0, x1);
}

// A fresh run: the carried correction back at 0, no staves, nothing measured
// of the scale, and the extremes as detection starts them (for tests that
// track by hand).
inline void fresh_run() {
  reset_tracker(det);
  pg.staves_seen = 0;
  pg.staves_kept = 0;
  pg.stave_count = 0;
  pg.xlmin = pg.xrmin = LINEPIX;
  pg.xlmax = pg.xrmax = 0;
}

// What the stave list prints when a page holds more than MAXSTV - 1 staves.
inline std::string maxstv_message() {
  return "MAXSTV must be incleased ...\n(a page holds at most MAXSTV = " +
         std::to_string(MAXSTV - 1) + " staves)\n";
}

// Runs the whole detection; returns what it printed.
inline std::string detect() {
  testing::internal::CaptureStderr();
  try {
    detect_staves(pg, det, pg.z);
  } catch (...) {
    testing::internal::GetCapturedStderr();
    throw;
  }
  return testing::internal::GetCapturedStderr();
}

}  // namespace testdraw
