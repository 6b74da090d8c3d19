// Stave seeding: scans the middle columns of the page for groups of five
// evenly spaced lines (all columns first, on several threads) and hands
// every new group to the tracker, column by column from the right.
//
//   is_line, line_row               one line of a column
//   conflicts                       a group on a known stave or rejected candidate
//   seed_stave                      tracking and judging one group
//   column_groups, find_groups      the groups of one column, of all columns
//   detect_staves                   the whole detection of a page
#include <cmath>
#include <vector>

#include "core/parallel.hpp"

#include "staves/cell.hpp"
#include "staves/staves.hpp"

namespace stavefix {

namespace {

/// True when row y of column x is a staff line: ink on it (above 64), paper
/// (below 64) 5 rows above and below, and no row within 5 above it as dark
/// and none within 5 below it darker (the topmost maximum of its window of 11
/// rows; NaN rows count as lighter). Rows y-5..y+5 must lie on the page. The
/// ink test comes first: it rejects almost every row with one read.
inline bool is_line(PlaneRows z, int x, int y) {
  const float v = z[y][x];
  if (!(v > 64) || !(z[y - 5][x] < 64) || !(z[y + 5][x] < 64)) return false;
  for (int r = y - 4; r < y; ++r)
    if (z[r][x] >= v) return false;
  for (int r = y + 1; r < y + 5; ++r)
    if (z[r][x] > v) return false;
  return true;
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

/// Scans column x from the bottom up for groups of five evenly spaced lines;
/// appends each completed group's rows (lowest line first) to out, in the
/// order found, and returns how many. It reads only the plane, never the
/// stave list, so columns can be scanned in any order and on any thread.
/// Rows 6..H-6 are visited, so every row read lies on the page.
int column_groups(PlaneRows z, int x, int H, std::vector<double>& out) {
  double L[5];
  double g = 0.0;
  int n = 0, found = 0;
  for (int y = H - 6; y > 5; --y) {
    if (!is_line(z, x, y)) continue;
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
          out.insert(out.end(), L, L + 5);
          ++found;
          n = 0;
        }
      }
    }
  }
  return found;
}

/// find_groups: the groups of columns x0+1..x1, each block of columns on its
/// own thread into its own list (storage kept by the page record, so a series
/// allocates nothing once its largest page has been seen).
void find_groups(Page& pg, PlaneRows z, int x0, int x1) {
  const std::size_t W = static_cast<std::size_t>(pg.W);
  if (pg.group_block.size() < W) {
    pg.group_block.resize(W);
    pg.group_first.resize(W);
    pg.group_count.resize(W);
  }
  const int blocks = block_count(pg.threads, x0 + 1, x1 + 1, 16);
  if (pg.group_lines.size() < static_cast<std::size_t>(blocks)) pg.group_lines.resize(blocks);
  parallel_blocks(
      pg.threads, x0 + 1, x1 + 1,
      [&pg, z](int block, int b, int e) {
        std::vector<double>& out = pg.group_lines[block];
        out.clear();
        for (int x = e - 1; x >= b; --x) {
          pg.group_block[x] = block;
          pg.group_first[x] = static_cast<int>(out.size() / 5);
          pg.group_count[x] = column_groups(z, x, pg.H, out);
        }
      },
      16);
}

}  // namespace

/// Whole stave detection for one page: finds the five-line groups of the
/// middle three quarters (on pg.threads), then seeds them column by column
/// from the right, tracks and finishes each candidate in that order, and
/// finishes the list. A group is seeded when it is in the first column or
/// does not lie on a stave or rejected candidate known by then. Seeding ends
/// at REJECTED_MAX rejected candidates: each was tracked across the page, so
/// this bounds the time a page of texture without staves takes.
void detect_staves(Page& pg, PlaneRows plane) {
  const int W = pg.W;
  pg.nstv = 0;
  pg.xlmin = W;
  pg.xrmin = W;
  pg.xlmax = 0;
  pg.xrmax = 0;
  pg.nrejected = 0;
  const int first = 7 * W / 8, last = W / 8;  // seeding runs from first down to last + 1
  find_groups(pg, plane, last, first);
  for (int x = first; x > last && pg.nrejected < REJECTED_MAX; --x) {
    const double* L = pg.group_lines[pg.group_block[x]].data() + 5 * pg.group_first[x];
    for (int k = 0; k < pg.group_count[x] && pg.nrejected < REJECTED_MAX; ++k, L += 5) {
      if (x == first || !conflicts(pg, L, x)) seed_stave(pg, plane, L, x);
    }
  }
  finish_staves(pg);
}

}  // namespace stavefix
