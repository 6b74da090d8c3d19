// The small page of music the tool's end-to-end driver tests run on: four
// staves, slightly bent, small enough to run in a moment.
#pragma once

#include "pagegen/pagegen.hpp"

namespace testtool {

/* small_music: the generator's settings for that page (620 x 876). */
inline stavefix::pagegen::PageParams small_music() {
  stavefix::pagegen::PageParams p;
  p.width = 620;
  p.height = 876;
  p.staves = 4;
  p.spacing = 11.0;
  p.curl = 6;
  return p;
}

}  // namespace testtool
