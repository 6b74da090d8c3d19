// Whole detection of a page: its staff scale first, then seeding and
// tracking on the page itself when the detector's row constants fit that
// scale, else on a plane resampled to a standard scale whose staves are
// mapped back to the page's columns and rows; the field and the warp always
// work at the page's own resolution. Last, every stave is checked against its
// own lines (guard_levels) before the report.
#include <cmath>
#include <limits>
#include <memory>

#include "core/fatal.hpp"
#include "staves/scale.hpp"
#include "staves/staves.hpp"

namespace stavefix {

namespace {

/// Page row of row v of a plane resampled by f (cell centres correspond).
inline double page_row(double v, double f) { return (v + 0.5) / f - 0.5; }

/// map_back: each page column X reads the scaled columns around (X + 0.5) f -
/// 0.5, linear between two measured ones, else the nearer when it was
/// measured; a stave's ends are its first and last such column. The smooth
/// curves are left to refine_centres.
void map_back(const Page& sp, Page& pg, double f) {
  constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
  const int W = pg.W, W2 = sp.W;
  grow_staves(pg, W, sp.stave_count + 1);
  pg.stave_count = 0;
  pg.xlmin = W;
  pg.xrmin = W;
  pg.xlmax = 0;
  pg.xrmax = 0;
  for (int s = 0; s < sp.stave_count; ++s) {
    const double* c = sp.measured_centre[s];
    const int k = pg.stave_count;
    double* measured_centre = pg.measured_centre[k];
    int xl = -1, xr = -1;
    for (int X = 0; X < W; ++X) {
      const double u = (X + 0.5) * f - 0.5;
      int x0 = static_cast<int>(std::floor(u));
      double t = u - x0;
      if (x0 < 0) {
        x0 = 0;
        t = 0.0;
      }
      if (x0 >= W2 - 1) {
        x0 = W2 - 1;
        t = 0.0;
      }
      const double a = c[x0];
      const double b = t > 0.0 ? c[x0 + 1] : a;
      double v;
      if (!std::isnan(a) && !std::isnan(b))
        v = a + (b - a) * t;
      else
        v = t < 0.5 ? a : b;
      // Column 0 of a scaled row may hold a merge mark: never a stave row.
      if (x0 == 0 && v < 0) v = NaN;
      measured_centre[X] = std::isnan(v) ? NaN : page_row(v, f);
      if (!std::isnan(measured_centre[X])) {
        if (xl < 0) xl = X;
        xr = X;
      }
    }
    if (xl < 0) continue;  // not for an accepted stave; kept out all the same
    for (int X = 0; X < W; ++X) pg.smooth_centre[k][X] = NaN;
    pg.xl[k] = xl;
    pg.xr[k] = xr;
    pg.nfull[k] = static_cast<int>(sp.nfull[s] / f + 0.5);
    pg.spacing[k] = sp.spacing[s] / f;
    pg.ord[k] = k;
    if (xl < pg.xlmin) pg.xlmin = xl;
    if (xl > pg.xlmax) pg.xlmax = xl;
    if (xr > pg.xrmax) pg.xrmax = xr;
    if (xr < pg.xrmin) pg.xrmin = xr;
    pg.stave_count = k + 1;
  }
}

}  // namespace

/// detect_page: the scale is measured on every page; a page inside the
/// detector's range is seeded and tracked exactly as it always was.
static void detect_page(Page& pg, Detection& det, PlaneRows plane) {
  StaffScale sc = measure_scale(plane, pg.W, pg.H);
  if (sc.doubled > 0.0) {
    // Every line doubled by shake: detection reads each line once, on the
    // plane without the lower copies. Inside a stave a copy d rows below
    // looks like one spacing - d rows above the next line; the offset at
    // which more strokes find their copy is the shake's. The plane is taken
    // when it shows the spacing the doubled one implied (the rows below the
    // page read as paper).
    const std::size_t n = static_cast<std::size_t>(pg.W) * static_cast<std::size_t>(pg.H + 64);
    det.undoubled.assign(n, 0.0f);
    const PlaneRows u{det.undoubled.data(), pg.W};
    const int d1 = static_cast<int>(std::lround(sc.doubled));
    const int d2 = static_cast<int>(std::lround(sc.spacing - sc.doubled));
    const double k2 = d2 != d1 ? undouble_plane(plane, pg.W, pg.H, d2, u, pg.threads) : 0.0;
    const double k1 = undouble_plane(plane, pg.W, pg.H, d1, u, pg.threads);
    if (k2 > k1) undouble_plane(plane, pg.W, pg.H, d2, u, pg.threads);
    const StaffScale su = measure_scale(u, pg.W, pg.H);
    if (su.staves > 0 && su.doubled == 0.0 && std::fabs(su.spacing - sc.spacing) <= 0.2 * sc.spacing) {
      plane = u;
      sc = su;
    }
  }
  pg.line_thickness = sc.thickness;
  pg.line_spacing = sc.spacing;
  pg.staves_seen = sc.staves;
  const double f = detect_factor(sc);
  det.detect_scale = f;
  if (f == 1.0) {
    seed_staves(pg, det, plane);
    drop_merged_staves(pg);
  } else {
    if (!det.scaled) det.scaled = std::make_unique<ScaledDetection>();
    Page& sp = det.scaled->page;
    Detection& sdet = det.scaled->detection;
    const int W2 = scaled_size(pg.W, f), H2 = scaled_size(pg.H, f);
    const std::size_t n = static_cast<std::size_t>(W2) * static_cast<std::size_t>(H2);
    if (!sp.plane_store.reserve(n)) {
      // No room for the plane: the page itself, as before there was a scale.
      det.detect_scale = 1.0;
      seed_staves(pg, det, plane);
      drop_merged_staves(pg);
    } else {
      sp.W = W2;
      sp.H = H2;
      sp.threads = pg.threads;
      sdet.corr = det.corr * f;
      sp.stave_count = 0;
      grow_staves(sp, W2, 32);
      const PlaneRows small{sp.plane_store.data(), W2};
      resample_plane(plane, pg.W, pg.H, f, thin_line_gain(sc.thickness, f), small, pg.threads);
      seed_staves(sp, sdet, small);
      drop_merged_staves(sp);
      det.corr = sdet.corr / f;
      map_back(sp, pg, f);
      refine_centres(pg, plane, sc.thickness, f);
    }
  }
  guard_levels(pg, plane);
  report_staves(pg);
  order_staves(pg);
}

/// detect_staves: detect_page, whose ends (a fit without an inverse, more
/// staves than MAXSTV allows) come back as the status.
RunEnd detect_staves(Page& pg, Detection& det, PlaneRows plane) {
  return stage_status([&] { detect_page(pg, det, plane); });
}

}  // namespace stavefix
