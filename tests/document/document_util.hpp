// A generated page straightened in-process and finished with document
// options, as the tool does for one page; the result as brightness bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bmp/bmp.hpp"
#include "core/brightness.hpp"
#include "core/page.hpp"
#include "document/document.hpp"
#include "pipeline/pipeline.hpp"
#include "pagegen/pagegen.hpp"

namespace doctest {

struct Result {
  int W = 0, H = 0;
  std::vector<std::uint8_t> grey;  // brightness, rows W apart
  int staves = 0;                  // staves detection found
  std::uint8_t at(int x, int y) const { return grey[static_cast<std::size_t>(y) * W + x]; }
};

// Straightens a W x H grey page (rows W apart) and runs the document stages.
inline Result finish(const std::uint8_t* grey, int W, int H, const stavefix::DocumentOptions& o,
                     int threads = 1) {
  using namespace stavefix;
  Page pg;
  Detection det;
  pg.threads = threads;
  Result r;
  if (!size_pixels(pg, W, H)) {
    ADD_FAILURE() << "no memory";
    return r;
  }
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      unsigned char* p = pg.image[y] + 3 * x;
      p[0] = p[1] = p[2] = grey[static_cast<std::size_t>(y) * W + x];
    }
  testing::internal::CaptureStderr();
  const PageRun run = straighten_planes(pg, det, W, H, Tilts{}).run;
  EXPECT_EQ(run, PageRun::done);
  if (run == PageRun::done) finish_document(pg, o, &W, &H);
  testing::internal::GetCapturedStderr();
  r.W = W;
  r.H = H;
  r.staves = pg.stave_count;
  r.grey.resize(static_cast<std::size_t>(W) * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) r.grey[static_cast<std::size_t>(y) * W + x] = brightness_of(pg.zo[y][x]);
  return r;
}

inline Result finish(const stavefix::pagegen::Page& page, const stavefix::DocumentOptions& o, int threads = 1) {
  return finish(page.grey.data(), page.width, page.height, o, threads);
}

inline stavefix::DocumentOptions opts(bool clean, bool bw, stavefix::Crop crop) {
  stavefix::DocumentOptions o;
  o.clean = clean;
  o.bw = bw;
  o.crop = crop;
  return o;
}

}  // namespace doctest
