// Hand-drawn grey planes for the stave detector's tests: paper 0, ink 255,
// one-row staff lines at whole rows, so every line position is known exactly.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "core/fatal.hpp"
#include "core/page.hpp"
#include "staves/staves.hpp"
#include "staves/tracker.hpp"

namespace testdraw {

using namespace stavefix;

// Clears the page and a margin of rows below it (which no search may read).
inline void clear(int W, int H, float below_page = 0.0f) {
  const int rows = std::min(H + 64, LINEPIX);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < std::min(W + 8, LINEPIX); ++x) z[y][x] = (y < H) ? 0.0f : below_page;
}

// Ink of value v on row y over columns x0..x1.
inline void hline(int y, int x0, int x1, float v = 255.0f) {
  for (int x = x0; x <= x1; ++x) z[y][x] = v;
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

// A fresh run: the carried correction back at 0, the stave rows holding junk
// (as an earlier page could leave them).
inline void fresh_run() {
  reset_tracker();
  nstv = 0;
  // The extremes as detection starts them (for tests that track by hand).
  xlmin = xrmin = LINEPIX;
  xlmax = xrmax = 0;
  for (int s = 0; s < MAXSTV; ++s) {
    for (int x = 0; x < LINEPIX; ++x) yc[s][x] = yf[s][x] = 77.0;
    nfull[s] = 0;
  }
}

// Runs the whole detection; returns what it printed.
inline std::string detect(int W, int H) {
  testing::internal::CaptureStderr();
  try {
    detect_staves(z, W, H);
  } catch (...) {
    testing::internal::GetCapturedStderr();
    throw;
  }
  return testing::internal::GetCapturedStderr();
}

}  // namespace testdraw
