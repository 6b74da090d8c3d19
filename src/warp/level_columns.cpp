// The column kernels of the level form: pixels of a level row whose nine
// corners all lie in the same three rows of cells (R0, R1 = R0 or R0 + 1,
// R2 = R1 or R1 + 1) and make four plain sub-cells each, done N at a time.
//
// Why the order is kept. In such a pixel j every operation goes to column j
// (its shares) or column j + 1 (the signed-zero pieces of its right sub-cells),
// and only the order of the operations on one cell counts. So column c gets,
// from row i, first the zero pieces of pixel c - 1, then the shares of pixel c,
// each in the order level_pixel makes them (where a second zero piece on a
// cell would change nothing, it is left out); a run does exactly that, lane k
// on column j + k. The zero pieces of a run's last pixel wait for the next run
// (its lane 0) when that one has the same rows of cells, else they are applied
// on their own before anything else touches their column. Every lane forms the
// same doubles and floats as level_pixel, in the same order: the corners, the
// area test, the two-row pieces with their IEEE divisions, the cell's start
// and its sum in double rounded to single precision; the build contracts
// nothing, and no fused multiply-add is used.
//
// The lanes come in the types of SSE2 (namespace sse2) and of AVX2 (namespace
// avx2, compiled for AVX2 without FMA), each with the kernel of
// level_columns_kernel.inc; elsewhere (WebAssembly) two lanes of the
// compiler's own vectors (namespace lanes2).
#include "warp/level_columns.hpp"

#if defined(__x86_64__) || defined(__i386__)
#define STAVEFIX_X86 1
#include <immintrin.h>
#endif

#include <cfloat>
#include <cstdint>
#include <cstring>

#include "warp/sink.hpp"

namespace stavefix {

namespace {

/// The zero pieces of pixel j (corners in rows of cells R[0 .. 2]) on column
/// j + 1, one at a time, in level_pixel's order.
inline void flush_zero_pieces(const LevelRow& row, const int R[3], int j) {
  DirectSink out{row.zo};
  const double zero_share = static_cast<double>(row.z[j] / 4) * 0.0;
  if (R[1] == R[0]) {
    out.start_and_add_zero(R[0], j + 1, zero_share);
  } else {
    out.start_and_add_zero(R[1], j + 1, zero_share);
    out.start_and_add_zero(R[0], j + 1, zero_share);
  }
  if (R[2] == R[1]) {
    out.start_and_add_zero(R[1], j + 1, zero_share);
  } else {
    out.start_and_add_zero(R[2], j + 1, zero_share);
    out.start_and_add_zero(R[1], j + 1, zero_share);
  }
}

#if defined(STAVEFIX_X86)

namespace sse2 {

constexpr int N = 2;
typedef double D __attribute__((vector_size(16)));
using M = decltype(D{} < D{});  // lane masks (all bits set or clear)

/// Two doubles from p.
inline D ld(const double* p) { return _mm_loadu_pd(p); }

/// Two floats from p, in double.
inline D widen(const float* p) {
  return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}

/// Each lane rounded to single precision.
inline D round_f(D v) { return _mm_cvtps_pd(_mm_cvtpd_ps(v)); }

/// The first n lanes, in single precision, to p.
inline void store_f(float* p, D v, int n) {
  const __m128 f = _mm_cvtpd_ps(v);
  if (n == N) _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(f));
  else p[0] = f[0];
}

/// The number of leading lanes of m that are true.
inline int leading(M m) { return __builtin_ctz(~_mm_movemask_pd((__m128d)m)); }

#include "warp/level_columns_kernel.inc"

/// The kernel, two pixels at a time.
int columns_sse2(const LevelRow& row, int j) { return columns(row, j); }

}  // namespace sse2

// Everything from here to the matching pop is compiled for AVX2 (and only for
// AVX2: no FMA), the kernel's helpers and lambdas included.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace avx2 {

constexpr int N = 4;
typedef double D __attribute__((vector_size(32)));
using M = decltype(D{} < D{});  // lane masks (all bits set or clear)

/// Four doubles from p.
inline D ld(const double* p) { return _mm256_loadu_pd(p); }

/// Four floats from p, in double.
inline D widen(const float* p) { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }

/// Each lane rounded to single precision.
inline D round_f(D v) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(v)); }

/// The first n lanes, in single precision, to p.
inline void store_f(float* p, D v, int n) {
  const __m128 f = _mm256_cvtpd_ps(v);
  if (n == N) {
    _mm_storeu_ps(p, f);
  } else {
    for (int k = 0; k < n; ++k) p[k] = f[k];
  }
}

/// The number of leading lanes of m that are true.
inline int leading(M m) { return __builtin_ctz(~_mm256_movemask_pd((__m256d)m)); }

#include "warp/level_columns_kernel.inc"

/// The kernel, four pixels at a time.
int columns_avx2(const LevelRow& row, int j) { return columns(row, j); }

}  // namespace avx2

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#else  // not x86

// Two lanes in the compiler's vectors, each helper lane by lane (the same
// IEEE conversions as SSE2's); WebAssembly's SIMD does them two at a time.
namespace lanes2 {

constexpr int N = 2;
typedef double D __attribute__((vector_size(16)));
using M = decltype(D{} < D{});  // lane masks (all bits set or clear)

/// Two doubles from p.
inline D ld(const double* p) {
  D v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

/// Two floats from p, in double.
inline D widen(const float* p) { return D{p[0], p[1]}; }

/// Each lane rounded to single precision.
inline D round_f(D v) {
  return D{static_cast<double>(static_cast<float>(v[0])), static_cast<double>(static_cast<float>(v[1]))};
}

/// The first n lanes, in single precision, to p.
inline void store_f(float* p, D v, int n) {
  p[0] = static_cast<float>(v[0]);
  if (n == N) p[1] = static_cast<float>(v[1]);
}

/// The number of leading lanes of m that are true.
inline int leading(M m) { return m[0] ? (m[1] ? 2 : 1) : 0; }

#include "warp/level_columns_kernel.inc"

/// The kernel, two pixels at a time.
int columns_lanes2(const LevelRow& row, int j) { return columns(row, j); }

}  // namespace lanes2

#endif

}  // namespace

#if defined(STAVEFIX_X86)

/// Asks the processor once.
bool has_avx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}

/// See the header.
LevelColumns level_columns(Vectors v) {
  switch (v) {
    case Vectors::none:
      return nullptr;
    case Vectors::sse2:
      return sse2::columns_sse2;
    default:
      return has_avx2() ? avx2::columns_avx2 : sse2::columns_sse2;
  }
}

#else

/// No AVX2 off x86.
bool has_avx2() { return false; }

/// Any choice but none is the two-lane kernel.
LevelColumns level_columns(Vectors v) { return v == Vectors::none ? nullptr : lanes2::columns_lanes2; }

#endif

}  // namespace stavefix
