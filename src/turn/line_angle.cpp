// The direction of a page's lines: staff lines are the longest thin dark
// lines on a page of music, five to a stave, so a projection across their
// direction is sharper than across any other. The page is reduced (block
// means), a thin-line response keeps what is darker than the paper on both
// sides at a short distance (lines of any direction, not dark areas or their
// edges), and the sum of squares of the projection of that response is
// searched over directions: every half degree on a small picture, then finer
// and finer around the best on a larger one.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/median.hpp"
#include "core/parallel.hpp"
#include "turn/turn.hpp"

namespace stavefix {

namespace {

constexpr double PI = 3.14159265358979323846;

struct Point {
  float x, y, w;
  float j;  // the point's share of a bin's width added to its place (see thin_points)
};

/// Darkness 0..255 of the picture in blocks of f x f pixels, (W / f) x (H / f)
/// (the last part blocks dropped).
std::vector<float> reduced_darkness(const PixelRows& px, int W, int H, int f, int* w, int* h) {
  const int w2 = W / f, h2 = H / f;
  *w = w2;
  *h = h2;
  std::vector<float> d(static_cast<std::size_t>(w2) * static_cast<std::size_t>(h2), 0.0f);
  const int ch = px.channels;
  const float scale = 1.0f / (static_cast<float>(f) * static_cast<float>(f) * static_cast<float>(ch));
  for (int Y = 0; Y < h2; ++Y) {
    float* out = d.data() + static_cast<std::size_t>(Y) * w2;
    for (int dy = 0; dy < f; ++dy) {
      const unsigned char* row = px[static_cast<std::ptrdiff_t>(Y) * f + dy];
      for (int X = 0; X < w2; ++X) {
        const unsigned char* p = row + static_cast<std::ptrdiff_t>(X) * f * ch;
        int s = 0;
        for (int k = 0; k < f * ch; ++k) s += p[k];
        out[X] += static_cast<float>(s);
      }
    }
    for (int X = 0; X < w2; ++X) out[X] = 255.0f - out[X] * scale;
  }
  return d;
}

/// Pixels darker than both neighbours at distance r (r = 1..rmax) across the
/// rows or across the columns, by at least 24 levels: a line one to about two
/// r wide in any direction. Points at pixel centres, weighted by the excess.
std::vector<Point> thin_points(const std::vector<float>& d, int w, int h, int rmax) {
  std::vector<Point> pts;
  auto at = [&](int x, int y) { return d[static_cast<std::size_t>(y) * w + x]; };
  for (int y = rmax; y < h - rmax; ++y)
    for (int x = rmax; x < w - rmax; ++x) {
      const float v = at(x, y);
      if (v < 24.0f) continue;
      float best = 0.0f;
      for (int r = 1; r <= rmax; ++r) {
        const float across_rows = v - std::max(at(x, y - r), at(x, y + r));
        const float across_cols = v - std::max(at(x - r, y), at(x + r, y));
        best = std::max(best, std::max(across_rows, across_cols));
      }
      if (best >= 24.0f) {
        // Points along a level line all sit at one place within their bin,
        // and how a projection's sum of squares comes out depends on that
        // place: spread by a golden-ratio sequence, level lines score as
        // any others do.
        const double j = 0.6180339887498949 * static_cast<double>(pts.size());
        pts.push_back({x + 0.5f, y + 0.5f, best, static_cast<float>(j - std::floor(j))});
      }
    }
  return pts;
}

/// How a direction is scored: over tiles x tiles parts of the page apart
/// (each part's lines scored on their own, so that a bowed line counts as
/// straight pieces), its projection smoothed or not.
struct Scoring {
  int tiles = 1;
  bool smooth = false;
};

/// Every k-th point, so that at most `cap` are left: a page full of ink scores
/// its directions as well from a share of its points, evenly spread.
void thin_out(std::vector<Point>& pts, std::size_t cap) {
  if (pts.size() <= cap) return;
  const std::size_t k = (pts.size() + cap - 1) / cap;
  std::size_t n = 0;
  for (std::size_t i = 0; i < pts.size(); i += k) pts[n++] = pts[i];
  pts.resize(n);
}

/// Sum of squares of the points' projection across lines at `deg`, in bins
/// one unit wide (each point split between its two nearest bins), each tile's
/// projection apart.
double sharpness(const std::vector<Point>& pts, int w, int h, double deg, Scoring how, std::vector<double>& bins) {
  const double a = deg * PI / 180.0;
  const double s = std::sin(a), c = std::cos(a);
  const double reach = std::hypot(static_cast<double>(w), static_cast<double>(h));
  const std::size_t nb = static_cast<std::size_t>(2 * reach) + 8;
  const int T = how.tiles;
  bins.assign(nb * static_cast<std::size_t>(T * T), 0.0);
  const double off = reach + 3.0;
  for (const Point& p : pts) {
    const int tx = std::min(T - 1, static_cast<int>(p.x * T / w)), ty = std::min(T - 1, static_cast<int>(p.y * T / h));
    double* b = bins.data() + nb * static_cast<std::size_t>(ty * T + tx);
    const double n = p.y * c - p.x * s + off + p.j;
    const int k = static_cast<int>(n);
    const double t = n - k;
    b[k] += p.w * (1.0 - t);
    b[k + 1] += p.w * t;
  }
  double sum = 0.0;
  const std::size_t n = bins.size();
  if (!how.smooth) {
    for (double v : bins) sum += v * v;
    return sum;
  }
  // Smoothed by 1 4 6 4 1 for a direction to a fraction of a bin: the sum of
  // squares of bare bins changes as a line's place moves within its bin (a
  // line across two bins scores half), which would pull the best direction
  // off the true one.
  for (std::size_t k = 2; k + 2 < n; ++k) {
    const double v = bins[k - 2] + 4.0 * bins[k - 1] + 6.0 * bins[k] + 4.0 * bins[k + 1] + bins[k + 2];
    sum += v * v;
  }
  return sum;
}

/// The sharpest direction of lo, lo + step, ..., hi (scores into *scores when
/// given), refined by a parabola through the best and its neighbours.
double best_angle(const std::vector<Point>& pts, int w, int h, double lo, double hi, double step,
                  Scoring how, int threads, std::vector<double>* scores = nullptr) {
  const int n = static_cast<int>(std::floor((hi - lo) / step + 0.5)) + 1;
  std::vector<double> sc(static_cast<std::size_t>(n));
  parallel_for(threads, 0, n, [&](int b, int e) {
    std::vector<double> bins;
    for (int i = b; i < e; ++i) sc[static_cast<std::size_t>(i)] = sharpness(pts, w, h, lo + i * step, how, bins);
  });
  int k = 0;
  for (int i = 1; i < n; ++i)
    if (sc[static_cast<std::size_t>(i)] > sc[static_cast<std::size_t>(k)]) k = i;
  double deg = lo + k * step;
  if (k > 0 && k < n - 1) {
    const double a = sc[static_cast<std::size_t>(k) - 1], b = sc[static_cast<std::size_t>(k)],
                 c = sc[static_cast<std::size_t>(k) + 1];
    const double den = a - 2.0 * b + c;
    if (den < 0.0) deg += 0.5 * step * (a - c) / den;
  }
  if (scores) *scores = std::move(sc);
  return deg;
}

/// The reduction that brings the longer side of the page to about `size`.
int factor_for(int W, int H, int size) { return std::max(1, (std::max(W, H) + size - 1) / size); }

/// An angle as -90 < a <= 90.
double fold(double a) {
  while (a <= -90.0) a += 180.0;
  while (a > 90.0) a -= 180.0;
  return a;
}

}  // namespace

/// find_line_angle: a half-degree search over every direction on a picture
/// about 500 px long, then 0.05 and 0.005 degree searches about 2000 px long.
LineAngle find_line_angle(const PixelRows& pixels, int W, int H, int threads) {
  LineAngle out;
  if (W < 32 || H < 32) return out;
  int w = 0, h = 0;
  const int f1 = factor_for(W, H, 1000);
  std::vector<float> d = reduced_darkness(pixels, W, H, f1, &w, &h);
  std::vector<Point> pts = thin_points(d, w, h, 2);
  thin_out(pts, 60000);
  if (pts.size() < 50) return out;
  std::vector<double> scores;
  const double coarse = best_angle(pts, w, h, -90.0, 89.5, 0.5, Scoring{4, false}, threads, &scores);
  std::vector<double> sorted = scores;
  const double median = upper_median(sorted.begin(), sorted.end());
  out.strength = median > 0.0 ? *std::max_element(scores.begin(), scores.end()) / median : 0.0;
  const int f2 = factor_for(W, H, 2000);
  d = reduced_darkness(pixels, W, H, f2, &w, &h);
  pts = thin_points(d, w, h, 3);
  thin_out(pts, 200000);
  if (pts.size() < 50) {
    out.degrees = fold(coarse);
    return out;
  }
  const double mid = best_angle(pts, w, h, coarse - 0.75, coarse + 0.75, 0.05, Scoring{1, true}, threads);
  const double fine = best_angle(pts, w, h, mid - 0.06, mid + 0.06, 0.005, Scoring{1, true}, threads);
  out.degrees = fold(fine);
  return out;
}

}  // namespace stavefix
