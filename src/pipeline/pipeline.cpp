// The per-page pipeline between reading and writing: grey plane, stave
// detection, displacement field, warp, and back to pixels.
#include "pipeline/pipeline.hpp"

#include <chrono>
#include <cmath>
#include <string>
#include <utility>

#include "core/diagnostics.hpp"
#include "pipeline/convert.hpp"
#include "field/field.hpp"
#include "staves/staves.hpp"
#include "turn/turn.hpp"
#include "warp/warp.hpp"

namespace stavefix {

/// straighten_planes: the stages in their fixed order. Detection reads the
/// flattened plane (darkness above the local paper level, in zo until the
/// warp overwrites it); the warp moves the page's own grey plane z, so the
/// output tone is the page's. --upright measures on the flattened plane too.
/// The field works on the stave range of the
/// staves that remain after merging (stave_range), so a merged-away stave's
/// ends cannot leave columns without any stave value.
PageEnd straighten_planes(Page& pg, Detection& det, int W, int H, const Tilts& tilts,
                          StageTimes* times) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point t0 = Clock::now();
  // Seconds since the last lap, into *slot when times are asked for.
  auto lap = [&](double StageTimes::*slot) {
    if (!times) return;
    const Clock::time_point t = Clock::now();
    times->*slot = std::chrono::duration<double>(t - t0).count();
    t0 = t;
  };
  // A stage's end as the page's.
  auto failed = [](RunEnd& end) { return PageEnd{PageRun::failed, std::move(end.message)}; };
  if (!size_planes(pg, W, H))
    return PageEnd{PageRun::no_memory,
                   print_end(1, "Cannot allocate memory for a " + std::to_string(W) + " x " + std::to_string(H) +
                                    " page").message};
  image_to_grey(pg, pg.threads);
  lap(&StageTimes::grey);
  flatten_paper(pg, pg.zo, pg.threads);  // zo is free until the warp writes it
  lap(&StageTimes::flatten);
  if (RunEnd end = detect_staves(pg, det, pg.zo); end.ended()) return failed(end);
  if (pg.stave_count > 0 && staves_begin_right(pg, pg.zo, W, H)) {
    // Upside down: turned by half (bytes moved only) and read again.
    half_turn_pixels(pg.image, W, H);
    pg.turned = pg.turned > 0.0 ? pg.turned - 180.0 : pg.turned + 180.0;
    diag("turn %.1f: ", pg.turned);
    image_to_grey(pg, pg.threads);
    flatten_paper(pg, pg.zo, pg.threads);
    if (RunEnd end = detect_staves(pg, det, pg.zo); end.ended()) return failed(end);
  }
  lap(&StageTimes::detect);
  if (tilts.given) tilt_shear(pg, tilts.left, tilts.right);
  int lo = 0, hi = -1;
  stave_range(pg, W, &lo, &hi);
  if (tilts.upright) stand_upright(pg, pg.zo, lo, hi);  // before the gaps are filled: measured rows only
  if (RunEnd end = fill_stave_gaps(pg, W, lo, hi); end.ended()) return failed(end);
  build_zy(pg, pg, pg.threads, lo, hi);
  lap(&StageTimes::field);
  if (RunEnd end = warp(pg.z, pg.zo, pg.zx, pg.zy, W, H, WarpOptions{pg.threads, false}); end.ended())
    return failed(end);
  lap(&StageTimes::warp);
  return PageEnd{};
}

/// turn_level: a direction weaker than 1.5 times the median of all is no
/// direction (a page of text and pictures, a blank page); a turn within
/// LEVEL_DEG of a quarter turn is made exact, so its pixels are moved whole.
void turn_level(Picture& pg, int threads, int* W, int* H) {
  pg.turned = 0.0;
  const LineAngle a = find_line_angle(pg.image, *W, *H, threads);
  if (a.strength < 1.5 || std::fabs(a.degrees) < LEVEL_DEG) return;
  double deg = a.degrees;
  const double quarter = 90.0 * std::round(deg / 90.0);
  if (std::fabs(deg - quarter) < LEVEL_DEG) deg = quarter;
  if (!turn_pixels(pg.image, W, H, deg, threads, pg.turn_sums)) {
    diag("(no memory to turn the page: left as read) ");
    return;
  }
  pg.turned = deg;
  diag("turn %.1f ", deg);
}

/// straighten_page: the stages, then the straightened plane as pixels.
PageEnd straighten_page(Page& pg, Detection& det, int W, int H, const Tilts& tilts) {
  PageEnd end = straighten_planes(pg, det, W, H, tilts);
  if (end.run == PageRun::done) grey_to_image(pg, pg.threads);
  return end;
}

}  // namespace stavefix
