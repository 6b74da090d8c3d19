// Bit-for-bit guard of the whole warp: output plane and diagnostics on a
// set of fields, compared with hashes recorded from the reference implementation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "core/page.hpp"
#include "planes.hpp"
#include "warp/warp.hpp"

namespace {

using namespace stavefix;
using namespace warptest;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr double kPi = 3.14159265358979323846;

/// FNV-1a over a byte string, continuing from h.
std::uint64_t fnv(const void* p, std::size_t n, std::uint64_t h = 14695981039346656037ull) {
  const unsigned char* b = static_cast<const unsigned char*>(p);
  for (std::size_t k = 0; k < n; ++k) h = (h ^ b[k]) * 1099511628211ull;
  return h;
}

/// FNV-1a over the bytes of the page's corner of zo, NaN bit patterns included.
std::uint64_t zo_hash(int W, int H) {
  std::uint64_t h = 14695981039346656037ull;
  for (int r = 0; r < H; ++r) h = fnv(zo[r], sizeof(float) * W, h);
  return h;
}

/// Uniform in [0, 1) from 24 bits of the generator, the same on every library.
double uni(std::mt19937& g) { return (g() >> 8) * (1.0 / 16777216.0); }

/// A sine from basic arithmetic only (range reduction and a Taylor series), so
/// the fields do not depend on the maths library.
double sine(double t) {
  t -= 2 * kPi * std::floor(t / (2 * kPi) + 0.5);
  const double t2 = t * t;
  double s = t, term = t;
  for (int n = 1; n <= 11; ++n) {
    term = -term * t2 / ((2 * n) * (2 * n + 1));
    s += term;
  }
  return s;
}

/// Grey values: random paper with dark rows every 17 pixels.
void grey_page(int W, int H, unsigned seed) {
  std::mt19937 g(seed);
  for (int r = 0; r < H; ++r)
    for (int k = 0; k < W; ++k) z[r][k] = (r % 17) < 2 ? 255.0f : static_cast<float>(16 * uni(g));
}

/// Constant displacement (dx, dy) everywhere.
void constant_field(int W, int H, float dx, float dy) {
  for (int r = 0; r < H; ++r)
    for (int k = 0; k < W; ++k) zx[r][k] = dx, zy[r][k] = dy;
}

/// The benchmark's bent-page field: a bow growing toward the sides and a wave.
void bow_field(int W, int H) {
  for (int r = 0; r < H; ++r)
    for (int k = 0; k < W; ++k) {
      const double u = (k - W / 2.0) / (W / 2.0), v = static_cast<double>(r) / H;
      zx[r][k] = 0;
      zy[r][k] = static_cast<float>(20 * u * u * (0.5 + 0.5 * sine(kPi * v + kPi / 2)) +
                                    5 * sine(2 * kPi * (u + v)));
    }
}

/// Random smooth waves in both directions, a few pixels high.
void wave_field(int W, int H, unsigned seed) {
  std::mt19937 g(seed);
  double ph[4], fr[4];
  for (int n = 0; n < 4; ++n) ph[n] = 2 * kPi * uni(g), fr[n] = 1 + 3 * uni(g);
  for (int r = 0; r < H; ++r)
    for (int k = 0; k < W; ++k) {
      const double u = 2 * kPi * k / W, v = 2 * kPi * r / H;
      zx[r][k] = static_cast<float>(1.5 * sine(fr[0] * u + fr[1] * v + ph[0]));
      zy[r][k] = static_cast<float>(3 * sine(fr[2] * u - fr[3] * v + ph[1]) + sine(3 * u + ph[2]));
    }
}

/// The tilt shear (left edge leaning by tl, right edge by tr) over a gentle bow.
void shear_field(int W, int H, double tl, double tr) {
  const double w1 = W - 1, h1 = H - 1;
  const double a = tl > 0 ? tl * w1 : 0.0, b = tl > 0 ? 0.0 : -tl * w1;
  const double c = tr > 0 ? w1 : (1 + tr) * w1, d = tr > 0 ? (1 - tr) * w1 : w1;
  for (int r = 0; r < H; ++r) {
    const double L = ((h1 - r) * a + r * b) / h1, R = ((h1 - r) * c + r * d) / h1;
    for (int k = 0; k < W; ++k) {
      zx[r][k] = static_cast<float>(((w1 - k) * L + k * (R - w1)) / w1);
      const double u = (k - w1 / 2) / w1;
      zy[r][k] = static_cast<float>(6 * u * u + 0.01 * r);
    }
  }
}

/// Per-pixel jitter with holes, odd grey values and folds: every report fires.
void rough_field(int W, int H, unsigned seed) {
  std::mt19937 g(seed);
  for (int r = 0; r < H; ++r)
    for (int k = 0; k < W; ++k) {
      zx[r][k] = static_cast<float>(0.3 * uni(g) - 0.15);
      zy[r][k] = static_cast<float>(0.3 * uni(g) - 0.15);
    }
  // Exact quarter and half steps put corners on cell boundaries.
  for (int r = 0; r < H; ++r) zx[r][7] = -0.5f, zy[r][7] = 0.25f;
  for (int k = 0; k < W; ++k) zx[17][k] = 0.5f, zy[17][k] = 0;
  // Holes in z, zx and zy; a negative, an infinite and a huge grey value.
  z[3][4] = kNaN, zx[9][11] = kNaN, zy[12][2] = kNaN, zy[0][15] = kNaN;
  z[10][10] = -40, z[11][3] = std::numeric_limits<float>::infinity(), z[14][14] = 3e38f;
  // A fold: the lower-right neighbour of pixel (9, 16) overtakes it.
  for (int r = 8; r <= 10; ++r)
    for (int k = 15; k <= 17; ++k) zx[r][k] = zy[r][k] = 0;
  zx[9][17] = -0.5f, zy[10][16] = -0.5f, zx[10][17] = zy[10][17] = -1.2f;
  // Its neighbours would tear past the span limits: they have no grey value.
  for (int r = 8; r <= 11; ++r)
    for (int k = 15; k <= 18; ++k)
      if (r != 9 || k != 16) z[r][k] = kNaN;
}

/// The page turned a quarter about its middle: the corner order no longer fits
/// the rules, and the first footprint across a cell boundary is undefined.
void turned_field(int W, int H) {
  for (int r = 0; r < H; ++r)
    for (int k = 0; k < W; ++k) {
      zx[r][k] = static_cast<float>(W / 2.0 - (r - H / 2.0) - k + 0.1);
      zy[r][k] = static_cast<float>(H / 2.0 + (k - W / 2.0) - r + 0.2);
    }
}

/// The page turned by angle t (radians) about its middle.
void spin_field(int W, int H, double t) {
  const double c = sine(t + kPi / 2), s = sine(t);
  for (int r = 0; r < H; ++r)
    for (int k = 0; k < W; ++k) {
      const double u = k - W / 2.0, v = r - H / 2.0;
      zx[r][k] = static_cast<float>(c * u - s * v - u);
      zy[r][k] = static_cast<float>(s * u + c * v - v);
    }
}

/// A steep slant: rows sink by gy per column and columns shift by gx per row;
/// columns are squeezed by the factor 1 + sx and rows by 1 + sy; a jitter of
/// up to j moves every landing point.
void slant_field(int W, int H, double gx, double gy, double sx, double sy, double j = 0) {
  std::mt19937 g(W * 7 + H);
  for (int r = 0; r < H; ++r)
    for (int k = 0; k < W; ++k) {
      zx[r][k] = static_cast<float>(gx * r + sx * k + 0.13 + j * (2 * uni(g) - 1));
      zy[r][k] = static_cast<float>(gy * k + sy * r + 0.21 + j * (2 * uni(g) - 1));
    }
}

/// Four neighbours pulled onto the pixel: pinched footprints and area reports.
void pinched_field(int W, int H) {
  constant_field(W, H, 0.1f, 0.1f);
  zx[6][7] = 0, zy[6][7] = 1.0f;
  zx[5][8] = -1.0f, zy[5][8] = 0;
  zx[4][7] = 0, zy[4][7] = -1.0f;
  zx[5][6] = 1.0f, zy[5][6] = 0;
}

/// A neighbour landing three rows below: the span limit ends the run mid-page.
void torn_field(int W, int H) {
  constant_field(W, H, 0.2f, -0.3f);
  zy[9][6] = 3;
}

struct Golden {
  const char* name;
  int W, H;
  void (*fill)(int W, int H);
  std::uint64_t zo, err;  // hashes of zo and of the standard error text
  int status;             // the warp's status when it ended the page, or -1 when the walk finishes
};

/// Runs the warp with a standard input of many keys; returns the keys read
/// (none: nothing waits for a key).
long run_counting_keys(int W, int H, std::string& err, int& status) {
  std::FILE* keys = std::tmpfile();
  std::string many(1 << 16, 'k');
  std::fwrite(many.data(), 1, many.size(), keys);
  std::fflush(keys);
  // stdin reads the same file: reopen it through /proc to get a separate position.
  const std::string path = "/proc/self/fd/" + std::to_string(fileno(keys));
  EXPECT_NE(std::freopen(path.c_str(), "r", stdin), nullptr);
  status = -1;
  testing::internal::CaptureStderr();
  const int ended = warp(z, zo, zx, zy, W, H).status;
  if (ended != 0) status = ended;
  err = testing::internal::GetCapturedStderr();
  const long used = std::ftell(stdin);
  EXPECT_NE(std::freopen("/dev/null", "r", stdin), nullptr);
  std::fclose(keys);
  return used;
}

// Hash of an empty standard error text: the field gives no report.
constexpr std::uint64_t kQuiet = 14695981039346656037ull;

// Recorded from the reference implementation at commit 04d1885; any change to
// the warp must leave every hash exactly as here. The report text of
// "pinched" changed once since: a page prints three diagnostics in full and
// counts the rest (its output bits did not change).
const Golden kGolden[] = {
    {"zero", 37, 23, [](int W, int H) { grey_page(W, H, 1), constant_field(W, H, 0, 0); },
     0x4c0fb3cbbc651704ull, kQuiet, -1},
    {"shift", 41, 29, [](int W, int H) { grey_page(W, H, 2), constant_field(W, H, 0.3f, -0.45f); },
     0xa75250144953cf7aull, kQuiet, -1},
    {"shift_back", 33, 27, [](int W, int H) { grey_page(W, H, 3), constant_field(W, H, -0.7f, 0.55f); },
     0xf01159b68b5d1468ull, kQuiet, -1},
    {"bow", 600, 800, [](int W, int H) { grey_page(W, H, 4), bow_field(W, H); },
     0x7efbc90a229b5839ull, kQuiet, -1},
    {"waves", 300, 200, [](int W, int H) { grey_page(W, H, 5), wave_field(W, H, 5); },
     0x2d4b5721183c47d2ull, kQuiet, -1},
    {"shear", 320, 240, [](int W, int H) { grey_page(W, H, 6), shear_field(W, H, 0.02, -0.015); },
     0xc5252e884fe6447cull, kQuiet, -1},
    {"rough", 120, 90, [](int W, int H) { grey_page(W, H, 7), rough_field(W, H, 7); },
     0x297585aca1510f76ull, 0x676c122c8f37ca11ull, -1},
    {"pinched", 16, 12, [](int W, int H) { grey_page(W, H, 8), pinched_field(W, H); },
     0x2e1d2fcc97a1aca5ull, 0x7d8608b0ce21c53dull, -1},
    {"spin20", 60, 50, [](int W, int H) { grey_page(W, H, 11), spin_field(W, H, 0.35); },
     0x09beacfdd89ec5d9ull, kQuiet, -1},
    {"spin35", 60, 50, [](int W, int H) { grey_page(W, H, 12), spin_field(W, H, 0.61); },
     0x2ac59e507c201db9ull, kQuiet, -1},
    {"spin50", 60, 50, [](int W, int H) { grey_page(W, H, 13), spin_field(W, H, 0.87); },
     0x6dd7ec7f06ba99e5ull, 0xce398995cc950843ull, 1},
    {"spin70", 60, 50, [](int W, int H) { grey_page(W, H, 14), spin_field(W, H, 1.22); },
     0x6dd7ec7f06ba99e5ull, 0x97993554b7598757ull, 1},
    {"spinm40", 60, 50, [](int W, int H) { grey_page(W, H, 15), spin_field(W, H, -0.7); },
     0x2fbdfd46c9c3f26eull, kQuiet, -1},
    {"slant1", 40, 30, [](int W, int H) { grey_page(W, H, 16), slant_field(W, H, 0, 0.8, 0, 0); },
     0x466ca4afd0b396cdull, kQuiet, -1},
    {"slant2", 40, 30, [](int W, int H) { grey_page(W, H, 17), slant_field(W, H, 0, -0.8, 0, 0); },
     0x4123243c5a66a9ffull, kQuiet, -1},
    {"slant3", 40, 30, [](int W, int H) { grey_page(W, H, 18), slant_field(W, H, 0.8, 0, 0, 0); },
     0x2ccf8980b6f0bc1eull, kQuiet, -1},
    {"slant4", 40, 30, [](int W, int H) { grey_page(W, H, 19), slant_field(W, H, -0.8, 0, 0, 0); },
     0x29a0547951c16851ull, kQuiet, -1},
    {"slant5", 40, 30, [](int W, int H) { grey_page(W, H, 20), slant_field(W, H, 0.6, 0.6, 0, 0); },
     0x9e03cd454daba28aull, kQuiet, -1},
    {"slant6", 40, 30, [](int W, int H) { grey_page(W, H, 21), slant_field(W, H, -0.6, 0.6, 0, 0); },
     0xc13b38c6bdf129aaull, kQuiet, -1},
    {"squeeze1", 40, 30, [](int W, int H) { grey_page(W, H, 22), slant_field(W, H, 0, 0.5, 0, -0.6); },
     0x307611bdd8400b2dull, kQuiet, -1},
    {"squeeze2", 40, 30, [](int W, int H) { grey_page(W, H, 23), slant_field(W, H, 0, -0.5, 0, -0.6); },
     0xd4ae3d6fd846aad6ull, kQuiet, -1},
    {"squeeze3", 40, 30, [](int W, int H) { grey_page(W, H, 24), slant_field(W, H, 0.5, 0, -0.6, 0); },
     0x14e7e7e110158bdaull, kQuiet, -1},
    {"squeeze4", 40, 30, [](int W, int H) { grey_page(W, H, 25), slant_field(W, H, -0.5, 0, -0.6, 0); },
     0x4f5f5128825e4c38ull, kQuiet, -1},
    {"squeeze5", 41, 31, [](int W, int H) { grey_page(W, H, 26), slant_field(W, H, 0, 0.5, 0, -0.6, 0.05); },
     0xe61ed2146b378309ull, kQuiet, -1},
    {"squeeze6", 41, 31, [](int W, int H) { grey_page(W, H, 27), slant_field(W, H, 0, -0.5, 0, -0.6, 0.05); },
     0x6c648f664d227f18ull, kQuiet, -1},
    {"squeeze7", 41, 31, [](int W, int H) { grey_page(W, H, 28), slant_field(W, H, 0.5, 0, -0.6, 0, 0.05); },
     0x32a351a5d1f28e0dull, kQuiet, -1},
    {"squeeze8", 41, 31, [](int W, int H) { grey_page(W, H, 29), slant_field(W, H, -0.5, 0, -0.6, 0, 0.05); },
     0x2cef8a7c34e77b35ull, kQuiet, -1},
    {"turned", 16, 12, [](int W, int H) { grey_page(W, H, 10), turned_field(W, H); },
     0x9b12ac7d0bfecd7eull, 0xcb4a5bdb166d307aull, 1},
    {"torn", 16, 16, [](int W, int H) { grey_page(W, H, 9), torn_field(W, H); },
     0x4ec4c379ad7f5f9aull, 0x5222a159818ba90eull, 1},
};

TEST(WarpGolden, EveryFieldGivesTheRecordedBitsAndReports) {
  for (const Golden& c : kGolden) {
    c.fill(c.W, c.H);
    std::string err;
    int status;
    const long keys = run_counting_keys(c.W, c.H, err, status);
    const std::uint64_t zh = zo_hash(c.W, c.H), eh = fnv(err.data(), err.size());
    EXPECT_EQ(zh, c.zo) << c.name << std::hex << " got 0x" << zh;
    EXPECT_EQ(eh, c.err) << c.name << std::hex << " got 0x" << eh << "\n" << err.substr(0, 2000);
    EXPECT_EQ(keys, 0) << c.name;
    EXPECT_EQ(status, c.status) << c.name;
  }
}

}  // namespace
