// The turn's resampling against oracles of its own: exact polygon overlaps on
// a small picture, whole-pixel moves for quarter and half turns, and a
// constant page staying constant.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "turn/turn.hpp"

namespace {

using stavefix::PixelRows;

struct Pic {
  int W, H, ch;
  std::vector<unsigned char> bytes;
  PixelRows rows() { return PixelRows{bytes.data(), static_cast<std::ptrdiff_t>(W) * ch, ch}; }
};

Pic random_pic(int W, int H, int ch, unsigned seed, bool bilevel) {
  Pic p{W, H, ch, std::vector<unsigned char>(static_cast<std::size_t>(W) * H * ch)};
  std::mt19937 rng(seed);
  for (auto& b : p.bytes) b = bilevel ? ((rng() & 1) ? 255 : 0) : static_cast<unsigned char>(rng() & 255);
  return p;
}

struct Pt {
  double x, y;
};

// The part of a convex polygon on the inner side of x (or y) >= / <= c.
std::vector<Pt> clip(const std::vector<Pt>& in, bool use_x, double c, bool keep_above) {
  std::vector<Pt> out;
  auto side = [&](const Pt& p) { return ((use_x ? p.x : p.y) - c) * (keep_above ? 1 : -1); };
  for (std::size_t i = 0; i < in.size(); ++i) {
    const Pt a = in[i], b = in[(i + 1) % in.size()];
    const double sa = side(a), sb = side(b);
    if (sa >= 0) out.push_back(a);
    if ((sa >= 0) != (sb >= 0)) {
      const double t = sa / (sa - sb);
      out.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
    }
  }
  return out;
}

double area(const std::vector<Pt>& p) {
  double s = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const Pt a = p[i], b = p[(i + 1) % p.size()];
    s += a.x * b.y - b.x * a.y;
  }
  return std::fabs(0.5 * s);
}

// Each new pixel by clipping its turned square against every old pixel (and
// the paper beyond the page, tone 255 on a bilevel picture of 0 and 255).
std::vector<double> oracle(const Pic& p, double deg, int W2, int H2) {
  const double a = deg * 3.14159265358979323846 / 180.0, c = std::cos(a), s = std::sin(a);
  std::vector<double> out(static_cast<std::size_t>(W2) * H2);
  for (int v = 0; v < H2; ++v)
    for (int u = 0; u < W2; ++u) {
      std::vector<Pt> sq;
      const double du[4] = {0, 1, 1, 0}, dv[4] = {0, 0, 1, 1};
      for (int k = 0; k < 4; ++k) {
        const double X = u + du[k] - 0.5 * W2, Y = v + dv[k] - 0.5 * H2;
        sq.push_back({0.5 * p.W + X * c - Y * s, 0.5 * p.H + X * s + Y * c});
      }
      double ink = 0;  // area over black old pixels
      for (int y = 0; y < p.H; ++y)
        for (int x = 0; x < p.W; ++x) {
          if (p.bytes[static_cast<std::size_t>(y) * p.W * p.ch + x * p.ch] != 0) continue;
          auto q = clip(clip(clip(clip(sq, true, x, true), true, x + 1, false), false, y, true), false, y + 1, false);
          if (q.size() >= 3) ink += area(q);
        }
      out[static_cast<std::size_t>(v) * W2 + u] = 255.0 * (1.0 - ink);
    }
  return out;
}

// Every new pixel is the exact area-weighted mean: within rounding of the
// oracle's, at angles of either sign, small and large, quarter turns apart.
TEST(TurnPixels, MatchesExactOverlapsOfEveryPixel) {
  for (double deg : {3.0, -12.5, 35.0, 44.0, 101.0, -170.0}) {
    // A bilevel picture whose brighter tenth is white: the paper beyond it is 255.
    Pic p = random_pic(13, 9, 1, 7, true);
    const std::vector<double> want = oracle(p, deg, std::lround(deg / 90.0) & 1 ? 9 : 13,
                                            std::lround(deg / 90.0) & 1 ? 13 : 9);
    int W = p.W, H = p.H;
    PixelRows rows = p.rows();
    std::vector<std::uint32_t> scratch;
    ASSERT_TRUE(stavefix::turn_pixels(rows, &W, &H, deg, 2, scratch));
    ASSERT_EQ(static_cast<std::size_t>(W) * H, want.size());
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        ASSERT_NEAR(rows[y][x], want[static_cast<std::size_t>(y) * W + x], 0.5 + 1e-6)
            << deg << " degrees at " << x << "," << y;
  }
}

// A quarter turn moves whole pixels: each channel of the new page is the old
// one's transpose, mirrored; two half turns by either way give the page back.
TEST(TurnPixels, QuarterAndHalfTurnsMoveWholePixels) {
  const Pic p = random_pic(37, 23, 3, 11, false);
  for (double deg : {90.0, -90.0}) {
    Pic q = p;
    int W = q.W, H = q.H;
    PixelRows rows = q.rows();
    std::vector<std::uint32_t> scratch;
    ASSERT_TRUE(stavefix::turn_pixels(rows, &W, &H, deg, 1, scratch));
    ASSERT_EQ(W, p.H);
    ASSERT_EQ(H, p.W);
    for (int v = 0; v < H; ++v)
      for (int u = 0; u < W; ++u) {
        // Lines at +90 degrees (down the page) come out level: rotate back.
        const int x = deg > 0 ? p.W - 1 - v : v, y = deg > 0 ? u : p.H - 1 - u;
        for (int c = 0; c < 3; ++c)
          ASSERT_EQ(rows[v][u * 3 + c], p.bytes[(static_cast<std::size_t>(y) * p.W + x) * 3 + c]) << deg;
      }
  }
  Pic h = p;
  int W = h.W, H = h.H;
  PixelRows rows = h.rows();
  std::vector<std::uint32_t> scratch;
  ASSERT_TRUE(stavefix::turn_pixels(rows, &W, &H, 180.0, 1, scratch));
  Pic r = p;
  stavefix::half_turn_pixels(r.rows(), r.W, r.H);
  EXPECT_EQ(h.bytes, r.bytes);  // the exact resampling and the byte reversal agree
  stavefix::half_turn_pixels(r.rows(), r.W, r.H);
  EXPECT_EQ(r.bytes, p.bytes);
}

// The same bits for any thread count, and a page of one tone stays that tone
// (the paper beyond it taken as its tone).
TEST(TurnPixels, OneToneStaysAndThreadsAgree) {
  Pic flat{64, 48, 1, std::vector<unsigned char>(64 * 48, 200)};
  int W = 64, H = 48;
  PixelRows rows = flat.rows();
  std::vector<std::uint32_t> scratch;
  ASSERT_TRUE(stavefix::turn_pixels(rows, &W, &H, 27.3, 3, scratch));
  for (unsigned char b : flat.bytes) ASSERT_EQ(b, 200);
  const Pic p = random_pic(91, 67, 3, 5, false);
  Pic a = p, b = p;
  int Wa = p.W, Ha = p.H, Wb = p.W, Hb = p.H;
  PixelRows ra = a.rows(), rb = b.rows();
  ASSERT_TRUE(stavefix::turn_pixels(ra, &Wa, &Ha, -17.0, 1, scratch));
  ASSERT_TRUE(stavefix::turn_pixels(rb, &Wb, &Hb, -17.0, 4, scratch));
  EXPECT_EQ(a.bytes, b.bytes);
}

// A colour page is turned in one pass: each channel comes out with the bits
// it gets turned alone as a grey page, also from rows with padding after
// them (a trimmed page keeps its stride).
TEST(TurnPixels, EachChannelAsIfTurnedAlone) {
  const Pic p = random_pic(53, 41, 3, 9, false);
  for (double deg : {6.5, -33.0, 120.0}) {
    const int pad = 5;
    const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(p.W) * 3 + pad;
    std::vector<unsigned char> padded(static_cast<std::size_t>(stride) * p.H, 77);
    for (int y = 0; y < p.H; ++y)
      std::copy_n(p.bytes.begin() + static_cast<std::ptrdiff_t>(y) * p.W * 3, p.W * 3, padded.begin() + y * stride);
    PixelRows colour{padded.data(), stride, 3};
    int W = p.W, H = p.H;
    std::vector<std::uint32_t> scratch;
    ASSERT_TRUE(stavefix::turn_pixels(colour, &W, &H, deg, 2, scratch));
    ASSERT_EQ(colour.stride, static_cast<std::ptrdiff_t>(W) * 3);
    for (int c = 0; c < 3; ++c) {
      Pic grey{p.W, p.H, 1, std::vector<unsigned char>(static_cast<std::size_t>(p.W) * p.H)};
      for (std::size_t i = 0; i < grey.bytes.size(); ++i) grey.bytes[i] = p.bytes[i * 3 + c];
      int Wg = grey.W, Hg = grey.H;
      PixelRows rows = grey.rows();
      ASSERT_TRUE(stavefix::turn_pixels(rows, &Wg, &Hg, deg, 1, scratch));
      ASSERT_EQ(Wg, W);
      ASSERT_EQ(Hg, H);
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) ASSERT_EQ(colour[y][x * 3 + c], rows[y][x]) << deg << " channel " << c;
    }
  }
}

}  // namespace
