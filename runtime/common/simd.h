// Four-lane single-precision vectors from GCC's vector extensions: SSE2 on
// x86-64, NEON on AArch64. Every lane operation is the plain IEEE operation
// of the scalar code (no fused multiply-add: the project builds with
// -ffp-contract=off), and selections use ?: on comparison masks, so a lane
// computes exactly what the element-by-element code computes, NaN and
// signed zeros included. The hardware min/max instructions are asked for
// only where they are that selection: NEON's treat NaN operands otherwise
// (see larger() and smaller()).
#ifndef VELMORA_RUNTIME_COMMON_SIMD_H
#define VELMORA_RUNTIME_COMMON_SIMD_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#else
#include <cmath>
#endif

namespace velmora::simd {

constexpr size_t kLanes = 4;

typedef float F4 __attribute__((vector_size(16)));
typedef int32_t M4 __attribute__((vector_size(16)));  // lane masks: 0 or -1
typedef int32_t I4 __attribute__((vector_size(16)));  // whole numbers

inline F4 splat(float v) { return F4{v, v, v, v}; }

// Unaligned, alias-safe loads and stores.
inline F4 load(const float* p) {
  F4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void store(float* p, F4 v) { std::memcpy(p, &v, sizeof v); }

// The first n (< kLanes) elements; the other lanes hold +0.
inline F4 load_partial(const float* p, size_t n) {
  F4 v = splat(0.0f);
  std::memcpy(&v, p, n * sizeof(float));
  return v;
}
inline void store_partial(float* p, F4 v, size_t n) { std::memcpy(p, &v, n * sizeof(float)); }

// The correctly rounded square root of each lane (IEEE 754 asks it of
// both architectures' instructions), so the same bits as std::sqrt.
inline F4 sqrt(F4 v) {
#if defined(__SSE2__)
  return (F4)_mm_sqrt_ps((__m128)v);
#elif defined(__ARM_NEON)
  return (F4)vsqrtq_f32((float32x4_t)v);
#else
  return F4{std::sqrt(v[0]), std::sqrt(v[1]), std::sqrt(v[2]), std::sqrt(v[3])};
#endif
}

// a > b ? a : b and a < b ? a : b of each lane. SSE's MAXPS and MINPS
// are defined as exactly these selections (the second operand for NaN and
// for zeros of either sign), where the compiler builds them from a
// comparison and three logical operations; NEON's FMAX and FMIN are not,
// so AArch64 keeps the selection.
inline F4 larger(F4 a, F4 b) {
#if defined(__SSE2__)
  return (F4)_mm_max_ps((__m128)a, (__m128)b);
#else
  return a > b ? a : b;
#endif
}
inline F4 smaller(F4 a, F4 b) {
#if defined(__SSE2__)
  return (F4)_mm_min_ps((__m128)a, (__m128)b);
#else
  return a < b ? a : b;
#endif
}

// Whether any lane of the mask is set (lanes are 0 or -1, so SSE's sign
// bits tell).
inline bool any(M4 m) {
#if defined(__SSE2__)
  return _mm_movemask_ps((__m128)m) != 0;
#else
  uint64_t halves[2];
  std::memcpy(halves, &m, sizeof halves);
  return (halves[0] | halves[1]) != 0;
#endif
}

}  // namespace velmora::simd

#endif  // VELMORA_RUNTIME_COMMON_SIMD_H
