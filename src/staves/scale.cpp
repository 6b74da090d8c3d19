// The staff scale of a page, and detection's plane at a standard scale.
#include "staves/scale.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/parallel.hpp"

namespace stavefix {

namespace {

constexpr float DARK = 96.0f;  // a dark cell: about half way from paper to black
constexpr int MAX_RUN = 64;    // longer dark runs (stems, bars, blots) are left out
constexpr int MAX_GAP = 400;   // longer distances between runs are left out
constexpr int COLUMNS = 120;   // columns measured across the middle of the page

// The detector's own range: lines thin enough that paper lies five rows
// from a line's peak, spaces wide enough for that paper, lines close
// enough for the grouping's 50-row gap and the tracker's reach.
constexpr double MAX_THICKNESS = 5.5;
constexpr double MIN_SPACE = 5.0;     // spacing minus thickness
constexpr double MAX_SPACING = 40.0;
// The standard scale a page outside that range is brought to.
constexpr double STANDARD_SPACING = 20.0;
constexpr double STANDARD_THICKNESS = 3.5;  // largest thickness after resampling

struct Run {
  double centre;
  int height;
};

/// The dark runs of column x, top to bottom, that are no longer than MAX_RUN.
void dark_runs(PlaneRows plane, int x, int H, std::vector<Run>& out) {
  out.clear();
  int y = 0;
  while (y < H) {
    if (!(plane[y][x] > DARK)) {
      ++y;
      continue;
    }
    const int top = y;
    while (y < H && plane[y][x] > DARK) ++y;
    if (y - top <= MAX_RUN) out.push_back({(top + y - 1) / 2.0, y - top});
  }
}

/// The commonest bin of h (from bin `from` on), refined to the mean of it and
/// its two neighbours weighted by their counts; 0 for an empty histogram.
double mode_of(const std::vector<long>& h, int from) {
  int best = -1;
  for (int i = from; i < static_cast<int>(h.size()); ++i)
    if (h[i] > 0 && (best < 0 || h[i] > h[best])) best = i;
  if (best < 0) return 0.0;
  double n = 0.0, s = 0.0;
  for (int i = std::max(from, best - 1); i <= std::min(static_cast<int>(h.size()) - 1, best + 1); ++i) {
    n += static_cast<double>(h[i]);
    s += static_cast<double>(h[i]) * i;
  }
  return s / n;
}

/// The count of h over bins c - 1 .. c + 1.
long count_near(const std::vector<long>& h, int c) {
  long n = 0;
  for (int i = std::max(0, c - 1); i <= std::min(static_cast<int>(h.size()) - 1, c + 1); ++i) n += h[i];
  return n;
}

/// find_doubling: camera shake doubles every line a few rows below itself, so
/// the distances between neighbouring thin runs alternate between the shake's
/// offset d and spacing - d (two commonest distances, the second at least
/// half as common as the first), and the run after next lies their sum, the
/// stave's spacing, further. Then sc.spacing becomes that sum and
/// sc.doubled d. A page of single lines has one commonest distance, and its
/// run after next lies two spacings further.
void find_doubling(const std::vector<std::vector<Run>>& runs, double thin, const std::vector<long>& gaps,
                   StaffScale& sc) {
  const int g1 = static_cast<int>(sc.spacing + 0.5);
  std::vector<long> rest(gaps);
  for (int i = 0; i < static_cast<int>(rest.size()); ++i)
    if (std::abs(i - g1) <= 1) rest[i] = 0;
  const double second = mode_of(rest, 2);
  if (second <= 0.0 || 2 * count_near(rest, static_cast<int>(second + 0.5)) < count_near(gaps, g1)) return;
  std::vector<long> ahead(MAX_GAP + 1, 0);
  for (const std::vector<Run>& col : runs) {
    for (std::size_t k = 2; k < col.size(); ++k) {
      if (col[k].height > thin || col[k - 1].height > thin || col[k - 2].height > thin) continue;
      const double d = col[k].centre - col[k - 2].centre;
      if (d <= MAX_GAP) ++ahead[static_cast<int>(d + 0.5)];
    }
  }
  const double pair = mode_of(ahead, 2);
  const double sum = sc.spacing + second;
  if (std::fabs(pair - sum) > std::max(1.0, 0.05 * sum)) return;
  // And a quarter of the columns show a doubled stave: eight to twelve runs
  // (four to six lines and their copies) whose distances alternate between
  // the two; a longer alternation is doubled hatching, not a stave.
  const double d[2] = {sc.spacing, second};
  const double tol = std::max(1.0, 0.1 * std::min(d[0], d[1]));
  int shown = 0;
  for (const std::vector<Run>& col : runs) {
    const Run* prev = nullptr;
    int len = 0, last = -1;  // runs in the alternation; which distance came last
    bool seen = false;
    auto close = [&]() { seen |= len >= 8 && len <= 12; };
    for (const Run& r : col) {
      if (r.height > thin) continue;
      int which = -1;
      if (prev != nullptr)
        for (int j = 0; j < 2; ++j)
          if (std::fabs(r.centre - prev->centre - d[j]) <= tol) which = j;
      if (which >= 0 && (len == 1 || which != last)) {
        ++len;
      } else {
        close();
        len = which >= 0 ? 2 : 1;  // a distance that repeats starts the next alternation
      }
      last = which;
      prev = &r;
    }
    close();
    shown += seen;
  }
  if (4 * shown < static_cast<int>(runs.size())) return;
  sc.doubled = std::min(sc.spacing, second);
  sc.spacing = pair;
}

}  // namespace

/// measure_scale: the thickness is the commonest dark run's height; the
/// spacing the commonest distance between neighbouring runs no taller than
/// twice that (lines, not heads or beams); a column's staves are its chains
/// of four to six runs at that spacing (a note may hide a line, a ledger
/// line add one); longer chains are hatching or texture, not staves. Heads,
/// stems and clefs break a stave's chain in many columns, so the page's
/// staves are the places down the page where a quarter of the columns show
/// one, not a count per column.
StaffScale measure_scale(PlaneRows plane, int W, int H) {
  StaffScale sc;
  if (W <= 0 || H <= 0) return sc;
  const int x0 = W / 8, x1 = 7 * W / 8;
  const int n = std::min(COLUMNS, std::max(1, x1 - x0));
  std::vector<std::vector<Run>> runs(static_cast<std::size_t>(n));
  std::vector<long> heights(MAX_RUN + 1, 0);
  for (int i = 0; i < n; ++i) {
    const int x = x0 + static_cast<int>((static_cast<long>(x1 - x0) * i) / n);
    dark_runs(plane, std::min(x, W - 1), H, runs[i]);
    for (const Run& r : runs[i]) ++heights[r.height];
  }
  sc.thickness = mode_of(heights, 1);
  if (sc.thickness <= 0.0) return sc;
  const double thin = 2.0 * sc.thickness + 1.0;
  std::vector<long> gaps(MAX_GAP + 1, 0);
  for (const std::vector<Run>& col : runs) {
    for (std::size_t k = 1; k < col.size(); ++k) {
      if (col[k].height > thin || col[k - 1].height > thin) continue;
      const double d = col[k].centre - col[k - 1].centre;
      if (d <= MAX_GAP) ++gaps[static_cast<int>(d + 0.5)];
    }
  }
  // A distance below two rows is one line broken by noise, not two lines.
  sc.spacing = mode_of(gaps, 2);
  if (sc.spacing <= 0.0) return sc;
  find_doubling(runs, thin, gaps, sc);
  const double tol = std::max(1.5, 0.2 * sc.spacing);
  // The middle rows of the columns' five-line chains, in bins a spacing tall.
  const int nbins = static_cast<int>(H / sc.spacing) + 1;
  std::vector<int> bins(static_cast<std::size_t>(nbins), 0);
  for (const std::vector<Run>& col : runs) {
    int chain = 0;
    double first = 0.0;
    const Run* prev = nullptr;
    auto close_chain = [&]() {
      if (chain >= 4 && chain <= 6) {
        const double mid = (first + prev->centre) / 2;
        ++bins[std::min(nbins - 1, static_cast<int>(mid / sc.spacing))];
      }
    };
    for (const Run& r : col) {
      if (r.height > thin) continue;
      if (prev != nullptr && std::fabs(r.centre - prev->centre - sc.spacing) <= tol) {
        ++chain;
      } else {
        if (prev != nullptr) close_chain();
        chain = 1;
        first = r.centre;
      }
      prev = &r;
    }
    if (prev != nullptr) close_chain();
  }
  // A stave is a cluster of neighbouring bins that a quarter of the columns
  // reach (a bent stave spreads over several bins; staves lie several
  // spacings apart); bins that a few columns reach by chance do not join.
  const int n_cols = static_cast<int>(runs.size());
  const int floor_count = std::max(1, n_cols / 30);
  int total = 0;
  for (int b = 0; b <= nbins; ++b) {
    if (b < nbins && bins[b] >= floor_count) {
      total += bins[b];
      continue;
    }
    if (4 * total >= n_cols) ++sc.staves;
    total = 0;
  }
  return sc;
}

/// detect_factor: pages inside the range keep factor 1, so their staves are
/// the bits they always were.
double detect_factor(const StaffScale& sc) {
  if (sc.thickness <= 0.0 || sc.spacing <= 0.0 || sc.staves == 0) return 1.0;
  if (sc.thickness <= MAX_THICKNESS && sc.spacing - sc.thickness >= MIN_SPACE && sc.spacing <= MAX_SPACING)
    return 1.0;
  return std::min(STANDARD_SPACING / sc.spacing, STANDARD_THICKNESS / sc.thickness);
}

int scaled_size(int n, double f) { return std::max(1, static_cast<int>(std::lround(n * f))); }

/// thin_line_gain: a line t rows thick covers t f of a cell.
double thin_line_gain(double thickness, double f) {
  const double cover = thickness * f;
  return cover > 0.0 && cover < 1.0 ? 1.0 / cover : 1.0;
}

namespace {

// Taps of one axis: output cell i reads input cells first[i] .. first[i] +
// count - 1 with weights w[i * width ..].
struct Taps {
  int width = 0;
  std::vector<int> first, count;
  std::vector<double> w;
};

/// The taps of an axis of n cells resampled to m cells by f.
Taps taps_of(int n, int m, double f) {
  Taps t;
  t.width = f < 1.0 ? static_cast<int>(std::ceil(2.0 / f)) + 2 : 2;
  t.first.assign(m, 0);
  t.count.assign(m, 0);
  t.w.assign(static_cast<std::size_t>(m) * t.width, 0.0);
  for (int i = 0; i < m; ++i) {
    double* w = &t.w[static_cast<std::size_t>(i) * t.width];
    if (f < 1.0) {
      // A tent two output cells wide around the cell's centre c, in input
      // cells, clipped to the axis: a line moving by a fraction of a cell
      // moves the cell values smoothly, so its row stays finer than a cell.
      const double c = (i + 0.5) / f - 0.5;
      const int k0 = std::max(0, static_cast<int>(std::ceil(c - 1.0 / f)));
      int cnt = 0;
      double sum = 0.0;
      for (int k = k0; k < n && k <= c + 1.0 / f && cnt < t.width; ++k) {
        const double wk = 1.0 - std::fabs(k - c) * f;
        w[cnt++] = wk > 0.0 ? wk : 0.0;
        sum += w[cnt - 1];
      }
      if (sum <= 0.0) {  // only past the axis' end
        w[0] = 1.0;
        cnt = 1;
        sum = 1.0;
      }
      for (int j = 0; j < cnt; ++j) w[j] /= sum;
      t.first[i] = std::min(k0, n - 1);
      t.count[i] = cnt;
    } else {
      const double u = std::clamp((i + 0.5) / f - 0.5, 0.0, n - 1.0);
      const int k0 = std::min(static_cast<int>(u), n - 1);
      const double frac = u - k0;
      t.first[i] = k0;
      t.count[i] = k0 + 1 < n ? 2 : 1;
      w[0] = 1.0 - frac;
      w[1] = frac;
    }
  }
  return t;
}

}  // namespace

/// resample_plane: each output cell is the weighted sum of its taps, rows
/// first and columns within, in the same order on any thread, times gain
/// and capped at black.
void resample_plane(PlaneRows plane, int W, int H, double f, double gain, PlaneRows out,
                    int threads) {
  const int W2 = scaled_size(W, f), H2 = scaled_size(H, f);
  const Taps tx = taps_of(W, W2, f), ty = taps_of(H, H2, f);
  parallel_for(
      threads, 0, H2,
      [&](int y0, int y1) {
        for (int i = y0; i < y1; ++i) {
          float* o = out[i];
          const double* wy = &ty.w[static_cast<std::size_t>(i) * ty.width];
          for (int j = 0; j < W2; ++j) {
            const double* wx = &tx.w[static_cast<std::size_t>(j) * tx.width];
            double s = 0.0;
            for (int a = 0; a < ty.count[i]; ++a) {
              const float* row = plane[ty.first[i] + a] + tx.first[j];
              double r = 0.0;
              for (int b = 0; b < tx.count[j]; ++b) {
                const float v = row[b];
                r += (v == v ? v : 0.0f) * wx[b];
              }
              s += r * wy[a];
            }
            s *= gain;
            o[j] = static_cast<float>(s < 255.0 ? s : 255.0);
          }
        }
      },
      16);
}

/// undouble_plane: blocks of rows on threads; each cell depends on two cells
/// of the input only. The darkness kept is summed row by row, then the rows
/// in order, so that it is the same on any thread count.
double undouble_plane(PlaneRows plane, int W, int H, int d, PlaneRows out, int threads) {
  std::vector<double> kept(static_cast<std::size_t>(std::max(H, 0)), 0.0);
  parallel_for(
      threads, 0, H,
      [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
          const float* a = plane[y];
          float* o = out[y];
          if (y + d >= H) {
            std::copy(a, a + W, o);
            continue;
          }
          const float* b = plane[y + d];
          double sum = 0.0;
          for (int x = 0; x < W; ++x) {
            o[x] = b[x] < a[x] ? b[x] : a[x];  // NaN below keeps a
            sum += o[x] == o[x] ? o[x] : 0.0f;
          }
          kept[y] = sum;
        }
      },
      16);
  double total = 0.0;
  for (double k : kept) total += k;
  return total;
}

}  // namespace stavefix
