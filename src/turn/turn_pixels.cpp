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

/// The old page's channel as running sums: S[r * (W + 1) + k] is the sum of
/// pixels 0..k-1 of row r.
struct Sums {
  const std::uint32_t* s;
  int W, H;
  double fill;
};

/// G(x) on old row r: the integral of the row from 0 to x, paper of tone fill
/// beyond the page (rows outside it are all paper).
inline double row_sum_at(const Sums& S, int r, double x) {
  if (r < 0 || r >= S.H || x <= 0.0) return S.fill * x;
  const std::uint32_t* row = S.s + static_cast<std::size_t>(r) * static_cast<std::size_t>(S.W + 1);
  if (x >= S.W) return row[S.W] + S.fill * (x - S.W);
  const int k = static_cast<int>(x);
  return row[k] + (x - k) * static_cast<double>(row[k + 1] - row[k]);
}

/// The integral of G dy from (xa, ya) to (xb, yb), cut where the edge crosses
/// an integer column or row (an edge of unit length crosses at most two of
/// each).
inline double edge_integral(const Sums& S, double xa, double ya, double xb, double yb) {
  const double dy = yb - ya;
  if (dy == 0.0) return 0.0;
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
  double sum = 0.0, t0 = 0.0;
  for (int i = 1; i <= n; ++i) {
    const double t1 = i < n ? t[i] : 1.0;
    if (t1 > t0) {
      const double tm = 0.5 * (t0 + t1);
      const int r = static_cast<int>(std::floor(ya + tm * dy));
      sum += (t1 - t0) * dy * row_sum_at(S, r, xa + tm * dx);
    }
    t0 = t1;
  }
  return sum;
}

/// Paper's tone in one channel: the brighter tenth's lower bound.
double paper_tone(const unsigned char* base, std::ptrdiff_t stride, int ch, int c, int W, int H) {
  std::uint64_t hist[256] = {};
  for (int y = 0; y < H; y += 4) {
    const unsigned char* row = base + y * stride;
    for (int x = 0; x < W; x += 4) ++hist[row[static_cast<std::ptrdiff_t>(x) * ch + c]];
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

/// Channel c of the old W x H page (rows `stride` apart in old) turned into
/// the new W2 x H2 page (rows W2 * ch apart in out), old position of new
/// point (u, v): (ox + u cx - v sx, oy + u sx + v cx).
void turn_channel(const unsigned char* old, std::ptrdiff_t stride, int ch, int c, int W, int H,
                  unsigned char* out, int W2, int H2, double cx, double sx, double ox, double oy,
                  std::vector<std::uint32_t>& sums, int threads) {
  const std::size_t W1 = static_cast<std::size_t>(W) + 1;
  parallel_for(threads, 0, H, [&](int b, int e) {
    for (int y = b; y < e; ++y) {
      const unsigned char* row = old + y * stride;
      std::uint32_t* s = sums.data() + static_cast<std::size_t>(y) * W1;
      std::uint32_t acc = 0;
      s[0] = 0;
      for (int x = 0; x < W; ++x) {
        acc += row[static_cast<std::ptrdiff_t>(x) * ch + c];
        s[x + 1] = acc;
      }
    }
  });
  const Sums S{sums.data(), W, H, paper_tone(old, stride, ch, c, W, H)};
  auto px = [&](double u, double v, double* x, double* y) {
    *x = ox + u * cx - v * sx;
    *y = oy + u * sx + v * cx;
  };
  parallel_for(threads, 0, H2, [&](int b, int e) {
    std::vector<double> top(static_cast<std::size_t>(W2)), bottom(static_cast<std::size_t>(W2)),
        side(static_cast<std::size_t>(W2) + 1);
    // Edge along new row v from column u to u + 1.
    auto across = [&](int v, std::vector<double>& into) {
      for (int u = 0; u < W2; ++u) {
        double xa, ya, xb, yb;
        px(u, v, &xa, &ya);
        px(u + 1, v, &xb, &yb);
        into[static_cast<std::size_t>(u)] = edge_integral(S, xa, ya, xb, yb);
      }
    };
    across(b, top);
    for (int v = b; v < e; ++v) {
      across(v + 1, bottom);
      for (int u = 0; u <= W2; ++u) {
        double xa, ya, xb, yb;
        px(u, v, &xa, &ya);
        px(u, v + 1, &xb, &yb);
        side[static_cast<std::size_t>(u)] = edge_integral(S, xa, ya, xb, yb);
      }
      unsigned char* o = out + static_cast<std::ptrdiff_t>(v) * W2 * ch + c;
      for (int u = 0; u < W2; ++u) {
        const std::size_t k = static_cast<std::size_t>(u);
        // Around the square: top, right side, bottom reversed, left side reversed.
        const double val = top[k] + side[k + 1] - bottom[k] - side[k];
        const long q = std::lround(val);
        o[static_cast<std::ptrdiff_t>(u) * ch] = static_cast<unsigned char>(q < 0 ? 0 : q > 255 ? 255 : q);
      }
      std::swap(top, bottom);
    }
  });
}

}  // namespace

/// turn_pixels: the new page's centre on the old one's; a quarter turn's sine
/// and cosine exact, so that its pixels land on whole pixels.
bool turn_pixels(PixelRows& pixels, int* W, int* H, double degrees, int threads,
                 std::vector<unsigned char>& scratch) {
  const int w = *W, h = *H, ch = pixels.channels;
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
  const std::size_t row_bytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(ch);
  std::vector<std::uint32_t> sums;
  try {
    scratch.resize(row_bytes * static_cast<std::size_t>(h));
    sums.resize((static_cast<std::size_t>(w) + 1) * static_cast<std::size_t>(h));
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int y = 0; y < h; ++y) std::memcpy(scratch.data() + row_bytes * static_cast<std::size_t>(y), pixels[y], row_bytes);
  const std::ptrdiff_t old_stride = static_cast<std::ptrdiff_t>(row_bytes);
  for (int c = 0; c < ch; ++c)
    turn_channel(scratch.data(), old_stride, ch, c, w, h, pixels.base, W2, H2, cx, sx, ox, oy, sums,
                 threads);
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
