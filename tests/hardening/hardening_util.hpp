// Helpers of the hardening tests: testtool's scratch folder,
// pages written from the pixel buffer and read back.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bmp/bmp.hpp"
#include "core/page.hpp"
#include "tool_run.hpp"

namespace hardening {

namespace fs = std::filesystem;

using testtool::Outcome;
using testtool::run_tool;

using testtool::scratch;

/* page: the page record whose pixel buffer the tests draw into and read back into. */
inline stavefix::Page& page() {
  static stavefix::Page pg;
  return pg;
}

/* pixel_grey: the first byte of pixel (x, y) of the buffer. */
inline unsigned char pixel_grey(int x, int y) { return page().image[y][page().image.channels * x]; }

/* fill: sizes the buffer for W x H and sets every pixel from grey(x, y). */
template <class F>
void fill(int W, int H, F grey) {
  if (!stavefix::size_pixels(page(), W, H)) std::abort();
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      unsigned char* p = page().image[y] + 3 * x;
      p[0] = p[1] = p[2] = static_cast<unsigned char>(grey(x, y));
    }
}

/* save: the buffer's W x H pixels as an 8-bit file. */
inline void save(const fs::path& path, int W, int H) {
  testing::internal::CaptureStderr();
  int r = stavefix::write_bmp_8bit(path.c_str(), page().image, W, H, 0);
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(r, 0) << path;
}

/* load: reads a file back; returns false if it cannot be read. */
inline bool load(const fs::path& path, int* W, int* H) {
  testing::internal::CaptureStderr();
  int r = stavefix::read_bmp(path.c_str(), page(), W, H, 0);
  testing::internal::GetCapturedStderr();
  return r >= 0;
}

}  // namespace hardening
