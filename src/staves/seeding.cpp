// Stave seeding: scans the middle columns of the page for groups of five
// evenly spaced lines and hands every new group to the tracker.
#include <cmath>

#include "staves/cell.hpp"
#include "staves/staves.hpp"

namespace stavefix {

namespace {

/// Row of the topmost maximum in rows y-5..y+5 of column x.
int window_peak(PlaneRows z, int x, int y, int H) {
  float best = -1.0f;
  int a = y + 6;  // no replacement (all NaN): treated as "no line here"
  for (int r = y + 5; r >= y - 5; --r) {
    const float v = cell(z, r, x, H);
    if (v >= best) {
      best = v;
      a = r;
    }
  }
  return a;
}

/// True when row y of column x is a staff line: paper 5 rows above and below, ink on it.
bool is_line(PlaneRows z, int x, int y, int H) {
  return cell(z, y - 5, x, H) < 64 && cell(z, y + 5, x, H) < 64 && cell(z, y, x, H) > 64;
}

/// Sub-pixel row of the line whose plateau starts at row y: the middle of the
/// plateau, shifted towards the darker neighbour.
double line_row(PlaneRows z, int x, int y, int H) {
  const float M = cell(z, y, x, H);
  int e = y + 1;
  while (e < y + 5 && cell(z, e, x, H) == M) ++e;
  const float above = cell(z, y - 1, x, H);
  const float below = cell(z, e, x, H);
  const float diff = below - above;  // single precision, the rest in double
  return (y + e - 1) / 2.0 +
         (e - y + 1) * static_cast<double>(diff) /
             (2.0 * static_cast<double>(M) - static_cast<double>(below) -
              static_cast<double>(above)) /
             4;
}

/// True when the group's middle row L2 lies near an accepted stave's curve, or
/// a rejected candidate's, at column x: within 100 rows, but never more than
/// five of the group's gaps.
/// A group that shares a line with an accepted stave lies within four gaps of
/// its centre; a flat 100 rows would also swallow the other stave of a
/// closely set pair (piano staves at 150 dpi sit about 85 rows apart).
bool conflicts(const Page& pg, const double* L, int x) {
  double reach = 5 * (L[0] - L[4]) / 4;
  if (reach > 100) reach = 100;
  for (int j = 0; j < pg.nstv; ++j) {
    if (std::fabs(L[2] - pg.yf[j][x]) < reach) return true;
  }
  // A candidate rejected here before would be rejected again.
  const int kept = pg.nrejected < REJECTED_KEPT ? pg.nrejected : REJECTED_KEPT;
  for (int k = 0; k < kept; ++k) {
    const float r = pg.rejected[static_cast<std::size_t>(k) * pg.W + x];
    if (std::fabs(L[2] - r) < reach) return true;
  }
  return false;
}

/// Builds the seed of a completed group and lets the tracker and finisher judge it.
void seed_stave(Page& pg, PlaneRows z, const double* L, int x) {
  stave_seed sd;
  sd.x0 = x;
  for (int k = 0; k < 5; ++k) sd.L[k] = L[k];
  sd.centre = (L[0] + L[1] + L[2] + L[3] + L[4]) / 5;
  sd.spacing = (L[0] - L[4]) / 4;
  for (int k = 0; k < 5; ++k) {
    sd.r[k] = (k == 2) ? 0.0 : (L[k] - L[2]) / ((2 - k) * sd.spacing);
  }
  const int s = pg.nstv;
  pg.yc[s][x] = sd.centre;
  const Merges m = track_stave(pg, sd, s, z);
  if (finish_stave(pg, s)) {
    pg.spacing[s] = sd.spacing;
    apply_merges(pg, m);
  } else {
    remember_rejected(pg, s, x);
  }
}

/// Scans column x from the bottom up, grouping lines into staves.
void scan_column(Page& pg, PlaneRows z, int x) {
  const int W = pg.W, H = pg.H;
  double L[5];
  double g = 0.0;
  int n = 0;
  int y = H - 6;
  while (y > 5) {
    const int a = window_peak(z, x, y, H);
    if (a < y) {
      y = a;
      continue;
    }
    if (a > y || !is_line(z, x, y, H)) {
      --y;
      continue;
    }
    const double p = line_row(z, x, y, H);
    L[n] = p;
    if (n == 0) {
      n = 1;
    } else {
      const double gap = L[n - 1] - p;
      if (gap > 50) {
        L[0] = p;
        n = 1;
      } else if (n == 1) {
        g = gap;
        n = 2;
      } else if (std::fabs(gap - g) > 2) {
        // An irregular gap: the two newest lines start the group afresh.
        L[0] = L[n - 1];
        L[1] = p;
        g = gap;
        n = 2;
      } else {
        g = gap;
        if (++n == 5) {
          if (x == 7 * W / 8 || !conflicts(pg, L, x)) seed_stave(pg, z, L, x);
          n = 0;
        }
      }
    }
    --y;
  }
}

}  // namespace

/// Whole stave detection for one page: seeds in the middle three quarters,
/// tracks and finishes each candidate, then finishes the list.
void detect_staves(Page& pg, PlaneRows plane) {
  const int W = pg.W;
  pg.nstv = 0;
  pg.xlmin = W;
  pg.xrmin = W;
  pg.xlmax = 0;
  pg.xrmax = 0;
  pg.nrejected = 0;
  for (int x = 7 * W / 8; x > W / 8; --x) scan_column(pg, plane, x);
  finish_staves(pg);
}

}  // namespace stavefix
