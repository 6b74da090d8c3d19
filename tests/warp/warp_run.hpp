// Test harness for whole-warp comparisons: generated fields on the test
// planes, and one run of the warp with its output bits, report text, keys
// read and exit status, for comparing two ways of running the same warp.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "planes.hpp"
#include "warp/warp.hpp"

namespace warp_run {

using namespace stavefix;
using namespace warptest;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Everything a run of the warp leaves behind.
struct Outcome {
  std::vector<std::uint32_t> bits;  // zo and one more row and column beyond the page, row by
                                    // row, NaN payloads and signs included
  std::string err;                  // standard error text
  long keys_read;                   // standard input read (the warp must read none)
  int status;                       // the warp's status when it ended the page, or -1 when the walk finished
};

/// Runs the warp with the given options on a standard input of many keys,
/// to tell whether it reads any.
inline Outcome run(int W, int H, const WarpOptions& opt) {
  // Output cells start from a value the warp must overwrite; beyond the page
  // they are empty and must stay so (a stray start would make them 0).
  for (int r = 0; r <= H; ++r)
    for (int k = 0; k <= W; ++k) zo[r][k] = r < H && k < W ? 12345.0f : kNaN;
  std::FILE* keys = std::tmpfile();
  const std::string many(1 << 16, 'k');
  std::fwrite(many.data(), 1, many.size(), keys);
  std::fflush(keys);
  const std::string path = "/proc/self/fd/" + std::to_string(fileno(keys));
  EXPECT_NE(std::freopen(path.c_str(), "r", stdin), nullptr);
  Outcome o;
  o.status = -1;
  testing::internal::CaptureStderr();
  const int ended = warp(z, zo, zx, zy, W, H, opt).status;
  if (ended != 0) o.status = ended;
  o.err = testing::internal::GetCapturedStderr();
  o.keys_read = std::ftell(stdin);
  EXPECT_NE(std::freopen("/dev/null", "r", stdin), nullptr);
  std::fclose(keys);
  const std::size_t w = static_cast<std::size_t>(W) + 1;
  o.bits.resize(w * (H + 1));
  for (int r = 0; r <= H; ++r) std::memcpy(&o.bits[r * w], zo[r], 4 * w);
  return o;
}

/// Compares two outcomes; names the first differing cell.
inline void expect_same(const Outcome& a, const Outcome& b, int W, const std::string& what) {
  EXPECT_EQ(a.status, b.status) << what;
  EXPECT_EQ(a.keys_read, 0) << what;
  EXPECT_EQ(b.keys_read, 0) << what;
  EXPECT_EQ(a.err, b.err) << what;
  for (std::size_t n = 0; n < a.bits.size(); ++n) {
    if (a.bits[n] != b.bits[n]) {
      float fa, fb;
      std::memcpy(&fa, &a.bits[n], 4);
      std::memcpy(&fb, &b.bits[n], 4);
      ADD_FAILURE() << what << ": zo differs at row " << n / (W + 1) << " column " << n % (W + 1) << ": "
                    << fa << " (0x" << std::hex << a.bits[n] << ") vs " << fb << " (0x"
                    << b.bits[n] << ")";
      return;
    }
  }
}

/// Uniform in [0, 1).
inline double uni(std::mt19937& g) { return (g() >> 8) * (1.0 / 16777216.0); }

/// Grey values: paper noise with dark rows every 11 pixels.
inline void grey(int W, int H, unsigned seed) {
  std::mt19937 g(seed);
  for (int r = 0; r < H; ++r)
    for (int k = 0; k < W; ++k) z[r][k] = (r % 11) < 2 ? 255.0f : static_cast<float>(20 * uni(g));
}

/// No horizontal motion; zy from f(row, column).
template <class F>
void level_field(int W, int H, F f) {
  for (int r = 0; r < H; ++r)
    for (int k = 0; k < W; ++k) zx[r][k] = 0, zy[r][k] = static_cast<float>(f(r, k));
}

/// A bent page: a bow toward the sides and a wave, up to about amp pixels.
inline void bent(int W, int H, double amp) {
  const double pi = 3.14159265358979323846;
  level_field(W, H, [&](int r, int k) {
    const double u = (k - W / 2.0) / (W / 2.0), v = static_cast<double>(r) / H;
    return amp * (0.8 * u * u * (0.5 + 0.5 * std::cos(pi * v)) + 0.2 * std::sin(2 * pi * (u + v)));
  });
}

/// The tilt shear on top of the current zy: zx grows across the page.
inline void tilt(int W, int H, double left, double right) {
  for (int r = 0; r < H; ++r)
    for (int k = 0; k < W; ++k)
      zx[r][k] = static_cast<float>(((H - 1 - r) * (left * (W - 1 - k) + right * k)) / (H - 1) /
                                    (W - 1) * 10);
}

}  // namespace warp_run
