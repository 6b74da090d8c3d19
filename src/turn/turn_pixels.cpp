// The page turned by any angle with exact area weights: each new pixel is a
// unit square whose place on the old page is a turned square, and its value
// is the integral of the old page (constant over each old pixel) over that
// square. By Green's theorem the integral over a region is the integral of
// G dy around its edge, G(x, y) the old row's running sum up to x, which is
// linear in x within each old pixel; so each edge is cut where it crosses old
// pixel borders and each piece is exact at its midpoint. Neighbouring new
// pixels share edges: a new row needs one edge per column along its top and
// bottom and one per column border down its side.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "core/parallel.hpp"
#include "turn/turn.hpp"

namespace stavefix {

namespace {

constexpr double PI = 3.14159265358979323846;

/// The old page as running sums, the channels interleaved: S[(r * (W + 1) +
/// k) * CH + c] is the sum of channel c over pixels 0..k-1 of row r. Every
/// channel is cut at the same places, so one walk along an edge serves all.
template <int CH>
struct Sums {
  const std::uint32_t* s;
  int W, H;
  double fill[CH];
};

/// G(x) of every channel on old row r: the integral of the row from 0 to x,
/// paper of tone fill beyond the page (rows outside it are all paper).
template <int CH>
inline void row_sum_at(const Sums<CH>& S, int r, double x, double* g) {
  if (r < 0 || r >= S.H || x <= 0.0) {
    for (int c = 0; c < CH; ++c) g[c] = S.fill[c] * x;
    return;
  }
  const std::uint32_t* row = S.s + static_cast<std::size_t>(r) * static_cast<std::size_t>(S.W + 1) * CH;
  if (x >= S.W) {
    for (int c = 0; c < CH; ++c) g[c] = row[S.W * CH + c] + S.fill[c] * (x - S.W);
    return;
  }
  const int k = static_cast<int>(x);
  const std::uint32_t* a = row + k * CH;
  for (int c = 0; c < CH; ++c) g[c] = a[c] + (x - k) * static_cast<double>(a[CH + c] - a[c]);
}

/// The integral of G dy from (xa, ya) to (xb, yb) for every channel into sum,
/// cut where the edge crosses an integer column or row (an edge of unit
/// length crosses at most two of each).
template <int CH>
inline void edge_integral(const Sums<CH>& S, double xa, double ya, double xb, double yb, double* sum) {
  for (int c = 0; c < CH; ++c) sum[c] = 0.0;
  const double dy = yb - ya;
  if (dy == 0.0) return;
  const double dx = xb - xa;
  double t[6];
  int n = 0;
  t[n++] = 0.0;
  if (dx != 0.0) {
    const double lo = std::min(xa, xb), hi = std::max(xa, xb);
    for (double c = std::floor(lo) + 1.0; c < hi && n < 4; c += 1.0) t[n++] = (c - xa) / dx;
  }
  {
    const double lo = std::min(ya, yb), hi = std::max(ya, yb);
    for (double c = std::floor(lo) + 1.0; c < hi && n < 6; c += 1.0) t[n++] = (c - ya) / dy;
  }
  for (int i = 2; i < n; ++i)  // at most five crossings: sorted in place
    for (int j = i; j > 1 && t[j] < t[j - 1]; --j) std::swap(t[j], t[j - 1]);
  double t0 = 0.0, g[CH];
  for (int i = 1; i <= n; ++i) {
    const double t1 = i < n ? t[i] : 1.0;
    if (t1 > t0) {
      const double tm = 0.5 * (t0 + t1);
      const int r = static_cast<int>(std::floor(ya + tm * dy));
      row_sum_at(S, r, xa + tm * dx, g);
      const double w = (t1 - t0) * dy;
      for (int c = 0; c < CH; ++c) sum[c] += w * g[c];
    }
    t0 = t1;
  }
}

/// Paper's tone in one channel: the brighter tenth's lower bound.
double paper_tone(const PixelRows& pixels, int c, int W, int H) {
  std::uint64_t hist[256] = {};
  for (int y = 0; y < H; y += 4) {
    const unsigned char* row = pixels[y];
    for (int x = 0; x < W; x += 4) ++hist[row[static_cast<std::ptrdiff_t>(x) * pixels.channels + c]];
  }
  std::uint64_t total = 0;
  for (std::uint64_t v : hist) total += v;
  std::uint64_t seen = 0;
  for (int v = 255; v >= 0; --v) {
    seen += hist[v];
    if (seen * 10 >= total) return v;
  }
  return 255.0;
}

/// The W x H page in pixels (CH channels) turned into the new W2 x H2 page,
/// written packed from pixels.base once every old pixel is in the sums. Old
/// position of new point (u, v): (ox + u cx - v sx, oy + u sx + v cx).
template <int CH>
void turn_channels(const PixelRows& pixels, int W, int H, int W2, int H2, double cx, double sx, double ox,
                   double oy, std::vector<std::uint32_t>& sums, int threads) {
  const std::size_t W1 = static_cast<std::size_t>(W) + 1;
  parallel_for(threads, 0, H, [&](int b, int e) {
    for (int y = b; y < e; ++y) {
      const unsigned char* row = pixels[y];
      std::uint32_t* s = sums.data() + static_cast<std::size_t>(y) * W1 * CH;
      std::uint32_t acc[CH] = {};
      for (int c = 0; c < CH; ++c) s[c] = 0;
      for (int x = 0; x < W; ++x)
        for (int c = 0; c < CH; ++c) {
          acc[c] += row[x * CH + c];
          s[(x + 1) * CH + c] = acc[c];
        }
    }
  });
  Sums<CH> S{sums.data(), W, H, {}};
  for (int c = 0; c < CH; ++c) S.fill[c] = paper_tone(pixels, c, W, H);
  unsigned char* const out = pixels.base;
  auto px = [&](double u, double v, double* x, double* y) {
    *x = ox + u * cx - v * sx;
    *y = oy + u * sx + v * cx;
  };
  parallel_for(threads, 0, H2, [&](int b, int e) {
    const std::size_t n = static_cast<std::size_t>(W2) * CH;
    std::vector<double> top(n), bottom(n), side(n + CH);
    // Edges along new row v, from column u to u + 1.
    auto across = [&](int v, std::vector<double>& into) {
      for (int u = 0; u < W2; ++u) {
        double xa, ya, xb, yb;
        px(u, v, &xa, &ya);
        px(u + 1, v, &xb, &yb);
        edge_integral(S, xa, ya, xb, yb, into.data() + static_cast<std::size_t>(u) * CH);
      }
    };
    across(b, top);
    for (int v = b; v < e; ++v) {
      across(v + 1, bottom);
      for (int u = 0; u <= W2; ++u) {
        double xa, ya, xb, yb;
        px(u, v, &xa, &ya);
        px(u, v + 1, &xb, &yb);
        edge_integral(S, xa, ya, xb, yb, side.data() + static_cast<std::size_t>(u) * CH);
      }
      unsigned char* o = out + static_cast<std::ptrdiff_t>(v) * W2 * CH;
      for (std::size_t k = 0; k < n; ++k) {
        // Around the square: top, right side, bottom reversed, left side reversed.
        const double val = top[k] + side[k + CH] - bottom[k] - side[k];
        const long q = std::lround(val);
        o[k] = static_cast<unsigned char>(q < 0 ? 0 : q > 255 ? 255 : q);
      }
      std::swap(top, bottom);
    }
  });
}

}  // namespace

/// turn_pixels: the new page's centre on the old one's; a quarter turn's sine
/// and cosine exact, so that its pixels land on whole pixels. The sums hold
/// every old pixel, so the new page is written over the old one in place.
bool turn_pixels(PixelRows& pixels, int* W, int* H, double degrees, int threads,
                 std::vector<std::uint32_t>& sums) {
  const int w = *W, h = *H, ch = pixels.channels;
  if (ch != 1 && ch != 3) return false;
  const long quarters = std::lround(degrees / 90.0);
  const bool swap = (quarters & 1) != 0;
  const int W2 = swap ? h : w, H2 = swap ? w : h;
  double cx, sx;
  if (std::fabs(degrees - 90.0 * static_cast<double>(quarters)) < 1e-9) {
    const long q = ((quarters % 4) + 4) % 4;
    cx = q == 0 ? 1.0 : q == 2 ? -1.0 : 0.0;
    sx = q == 1 ? 1.0 : q == 3 ? -1.0 : 0.0;
  } else {
    cx = std::cos(degrees * PI / 180.0);
    sx = std::sin(degrees * PI / 180.0);
  }
  // Old position of new (u, v): old centre + R (new - new centre).
  const double ux = -0.5 * W2, vy = -0.5 * H2;
  const double ox = 0.5 * w + ux * cx - vy * sx;
  const double oy = 0.5 * h + ux * sx + vy * cx;
  try {
    sums.resize((static_cast<std::size_t>(w) + 1) * static_cast<std::size_t>(h) * static_cast<std::size_t>(ch));
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (ch == 1)
    turn_channels<1>(pixels, w, h, W2, H2, cx, sx, ox, oy, sums, threads);
  else
    turn_channels<3>(pixels, w, h, W2, H2, cx, sx, ox, oy, sums, threads);
  pixels.stride = static_cast<std::ptrdiff_t>(W2) * ch;
  *W = W2;
  *H = H2;
  return true;
}

/// half_turn_pixels: row y to row H - 1 - y, each reversed pixel by pixel.
void half_turn_pixels(PixelRows pixels, int W, int H) {
  const int ch = pixels.channels;
  auto reverse_row = [&](unsigned char* r) {
    for (int a = 0, b = W - 1; a < b; ++a, --b)
      for (int k = 0; k < ch; ++k) std::swap(r[a * ch + k], r[b * ch + k]);
  };
  for (int y = 0, z = H - 1; y <= z; ++y, --z) {
    unsigned char* a = pixels[y];
    unsigned char* b = pixels[z];
    if (y == z) {
      reverse_row(a);
      break;
    }
    for (int x = 0; x < W * ch; ++x) std::swap(a[x], b[x]);
    reverse_row(a);
    reverse_row(b);
  }
}

}  // namespace stavefix
