// The per-page pipeline between reading and writing: grey plane, stave
// detection, displacement field, warp, and back to pixels.
#pragma once

#include <string>

#include "core/page.hpp"
#include "report/page_report.hpp"
#include "staves/detection.hpp"

namespace stavefix {

// Tilts are percent of the page width, from -TILT_MAX to TILT_MAX: every
// corner stays on the page and no row is squeezed to less than half its
// width (opposite tilts of 50 squeeze a row to a point, and from about 40
// the warp meets cells it has no rule for).
inline constexpr double TILT_MAX = 25.0;

struct Tilts {
  bool given = false;  // both tilt arguments were on the command line
  double left = 0.0;   // tiltL as a fraction (argument / 100)
  double right = 0.0;  // tiltR as a fraction
  bool upright = false;  // --upright: the verticals' measured lean sheared out, added to the tilts
};

// How a page's stages ended: done, no memory for its planes, or a stage that
// could not go on.
enum class PageRun { done, no_memory, failed };

// A page's end as the stages leave it: how, and the message that says why
// when it is not done (the text printed on the diagnostics route).
struct PageEnd {
  PageRun run = PageRun::done;
  std::string message;
};

// Straightens the W x H page held in pg.image into the plane pg.zo: sizes
// the planes, then runs the stages (detection with its scratch det); the
// pixel buffer keeps the page as read. A page too large for memory is
// refused (no_memory, its message printed and returned). times, when given, gets the seconds
// of the stages from the grey plane to the warp.
PageEnd straighten_planes(Page& pg, Detection& det, int W, int H, const Tilts& tilts,
                          StageTimes* times = nullptr);

// Before straighten_planes: finds the direction of the page's lines in the
// W x H pixel buffer and, unless the page is level within LEVEL_DEG or shows
// no clear direction, turns the buffer so that they run level (a turn near a
// quarter turn swaps *W and *H); says the turn on the progress line and keeps
// it in pg.turned.
void turn_level(Picture& pg, int threads, int* W, int* H);

// straighten_planes, then the straightened page back into pg.image, in place.
PageEnd straighten_page(Page& pg, Detection& det, int W, int H, const Tilts& tilts);

}  // namespace stavefix
