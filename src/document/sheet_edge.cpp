// sheet_edge: a sheet's own straight edge beside the staves, where the paper
// beyond it is as light as the sheet's (a sheet beneath, a facing page in
// the same light): the edge shows only as a thin light or dark line, which
// tiles of paper level do not see.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/median.hpp"
#include "document/document.hpp"

namespace stavefix {

namespace {

constexpr int BANDS = 16;          // bands across the staves' span, each with its own profile
constexpr int MIN_BAND = 24;       // fewest pixel lines in a band
constexpr double MIN_RISE = 6.0;   // weakest edge, in grey levels of a band's median profile
constexpr double NOISE_RISE = 5.0; // an edge stands this many times above the band's own median response
constexpr int PEAKS = 3;           // strongest responses kept per band
constexpr int NEAR = 3;            // px a band's response may lie off the line
constexpr int SIDE = 5;            // px from a thin line to the paper either side of it
constexpr double SUPPORT = 0.6;    // share of the bands that must lie on the line
constexpr double MAX_SLANT = 0.1;  // steepest edge across the bands (about 6 degrees)

/// Median darkness of pixel line v (a column when `column`) over [a, b);
/// NaN when fewer than half the samples have a value. `buf` holds b - a.
double line_median(PlaneRows z, bool column, int v, int a, int b, float* buf) {
  int n = 0;
  for (int u = a; u < b; ++u) {
    const float d = column ? z[u][v] : z[v][u];
    if (d == d) buf[n++] = d;
  }
  if (2 * n < b - a) return std::nan("");
  return upper_median(buf, buf + n);
}

struct Peak {
  double at;        // pixel line
  double strength;  // edge response
};

}  // namespace

/// Each band of the staves' span gets the median profile of its pixel lines
/// from `from` toward `to` (a line's median ignores the text and notes that
/// cross it); a thin line in a profile is a response, and its strongest
/// responses are kept where they stand clear of the band's own grain. A broad
/// change of the paper (a page curling into the light, a shadow) is none: where
/// the paper itself changes, the tiles' walk finds the edge. A straight line
/// through the responses of most bands, within a few degrees of the staves'
/// ends, is the sheet's edge; text of any kind does not line up that way band
/// after band. Returns the first pixel line beyond the sheet, or `to` when no
/// edge is found.
int sheet_edge(PlaneRows z, bool column, int from, int to, int a, int b) {
  const int step = to > from ? 1 : -1;
  const int n = (to - from) * step;
  if (n < 16 || b - a < 2 * MIN_BAND) return to;
  const int bands = std::min(BANDS, (b - a) / MIN_BAND);
  // One band's pixel lines (for a line's median) and one profile's responses
  // (for their median): two lengths, the span's and the search's.
  std::vector<float> buf(static_cast<std::size_t>(b - a));
  std::vector<float> rbuf(static_cast<std::size_t>(n));
  std::vector<double> prof(static_cast<std::size_t>(n)), resp(static_cast<std::size_t>(n));
  std::vector<std::vector<Peak>> peaks(static_cast<std::size_t>(bands));
  std::vector<double> centre(static_cast<std::size_t>(bands));
  int valid = 0;
  for (int k = 0; k < bands; ++k) {
    const int u0 = a + static_cast<int>(static_cast<long long>(b - a) * k / bands);
    const int u1 = a + static_cast<int>(static_cast<long long>(b - a) * (k + 1) / bands);
    centre[k] = 0.5 * (u0 + u1);
    for (int i = 0; i < n; ++i) prof[i] = line_median(z, column, from + i * step, u0, u1, buf.data());
    // A thin line: the profile off the mean of the paper SIDE px either side.
    int counted = 0;
    for (int i = 0; i < n; ++i) {
      resp[i] = std::nan("");
      if (i < SIDE || i + SIDE >= n) continue;
      const double ridge = std::fabs(prof[i] - 0.5 * (prof[i - SIDE] + prof[i + SIDE]));
      if (std::isnan(ridge)) continue;
      resp[i] = ridge;
      rbuf[counted++] = static_cast<float>(resp[i]);
    }
    if (counted < 8) continue;
    ++valid;
    const double floor = std::max(MIN_RISE, NOISE_RISE * upper_median(rbuf.data(), rbuf.data() + counted));
    std::vector<Peak>& p = peaks[k];
    for (int i = SIDE; i + SIDE < n; ++i) {
      if (!(resp[i] >= floor)) continue;
      bool top = true;  // the largest response within NEAR (the first of equals)
      for (int j = std::max(SIDE, i - NEAR); j <= std::min(n - 1 - SIDE, i + NEAR) && top; ++j)
        if (j != i && (resp[j] > resp[i] || (resp[j] == resp[i] && j < i))) top = false;
      if (top) p.push_back(Peak{static_cast<double>(i), resp[i]});
    }
    std::sort(p.begin(), p.end(), [](const Peak& l, const Peak& r) {
      return l.strength > r.strength || (l.strength == r.strength && l.at < r.at);
    });
    if (p.size() > PEAKS) p.resize(PEAKS);
  }
  if (valid < 4) return to;
  // Every line through a response of two bands; the one most bands support
  // (the nearest to the staves among equals).
  int best = 0;
  double best_near = 0.0;
  for (int k = 0; k < bands; ++k)
    for (int l = k + 1; l < bands; ++l)
      for (const Peak& p : peaks[k])
        for (const Peak& q : peaks[l]) {
          const double slope = (q.at - p.at) / (centre[l] - centre[k]);
          if (std::fabs(slope) > MAX_SLANT) continue;
          int support = 0;
          for (int m = 0; m < bands; ++m) {
            const double at = p.at + slope * (centre[m] - centre[k]);
            for (const Peak& r : peaks[m])
              if (std::fabs(r.at - at) <= NEAR) {
                ++support;
                break;
              }
          }
          // Nearest point of the line to the staves over the span.
          const double near = std::min(p.at + slope * (a - centre[k]), p.at + slope * (b - centre[k]));
          if (support > best || (support == best && near < best_near)) {
            best = support;
            best_near = near;
          }
        }
  if (best < 4 || best < SUPPORT * valid) return to;
  // The sheet ends before the line's nearest point, its line left out.
  const int cut = static_cast<int>(std::floor(best_near)) - NEAR;
  if (cut <= 0) return to;
  return from + cut * step;
}

}  // namespace stavefix
