// Straightening a generated page in-process, as the tool does: through an
// 8-bit file and the reader (whose contrast stretch a faint page needs).
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bmp/bmp.hpp"
#include "core/page.hpp"
#include "pipeline/pipeline.hpp"
#include "pagegen/pagegen.hpp"

namespace e2e {

// The stages on a generated page, its stave list and field left in pg
// (straight from the generator's grey, no file in between).
inline void run_stages(const stavefix::pagegen::Page& in, stavefix::Page& pg, stavefix::Detection& det) {
  using namespace stavefix;
  ASSERT_TRUE(size_pixels(pg, in.width, in.height, 3));
  pagegen::page_to_image(in, pg.image);
  testing::internal::CaptureStderr();
  const PageRun r = straighten_planes(pg, det, in.width, in.height, Tilts{}).run;
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_EQ(r, PageRun::done) << said;
}

// Returns the output grey; fails the test when the run ended or a stage
// reported a fault. *report receives what the tool printed.
inline std::vector<std::uint8_t> straighten(const stavefix::pagegen::Page& in, std::string* report = nullptr) {
  using namespace stavefix;
  static Page pg;  // reused like the tool's record across a run
  static Detection det;
  // One file per test process: ctest runs the cases of this helper side by side.
  const std::string path = testing::TempDir() + "straighten_in_" + std::to_string(getpid()) + ".bmp";
  testing::internal::CaptureStderr();
  int W = 0, H = 0;
  EXPECT_TRUE(pagegen::write_page_bmp(in, path, 8));
  EXPECT_GE(read_bmp(path.c_str(), pg, &W, &H, 0), 0);
  EXPECT_EQ(W, in.width);
  EXPECT_EQ(H, in.height);
  const PageRun run = straighten_page(pg, det, in.width, in.height, Tilts{}).run;
  const std::string err = testing::internal::GetCapturedStderr();
  std::remove(path.c_str());
  if (report) *report = err;
  EXPECT_EQ(run, PageRun::done) << "the page ended: " << err;
  EXPECT_EQ(err.find("Something"), std::string::npos) << err;
  EXPECT_EQ(err.find("Crushed"), std::string::npos) << err;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(in.width) * in.height);
  for (int y = 0; y < in.height; y++)
    for (int x = 0; x < in.width; x++) out[static_cast<std::size_t>(y) * in.width + x] = pg.image[y][pg.image.channels * x];
  return out;
}

}  // namespace e2e
