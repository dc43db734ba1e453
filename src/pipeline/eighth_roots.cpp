#include "pipeline/eighth_roots.h"

#include <cstring>

#include "common/simd.h"

// VELMORA_FOUR_LANE_ROOTS builds the four-lane path alone, as on a
// processor without AVX: the benchmarks time it that way on any x86-64.
#if defined(__x86_64__) && !defined(VELMORA_FOUR_LANE_ROOTS)
#define VELMORA_WIDE_ROOTS 1
#include <immintrin.h>
#endif

namespace velmora {

namespace {

// Four lanes at a time, from `at` on.
void four_lane_roots(float* values, size_t at, size_t count) {
  for (; at < count; at += simd::kLanes)
    simd::store(values + at, simd::sqrt(simd::sqrt(simd::sqrt(simd::load(values + at)))));
}

#if defined(VELMORA_WIDE_ROOTS)
constexpr size_t kWideLanes = 8;

// VSQRTPS is correctly rounded like SQRTPS: only the width differs.
__attribute__((target("avx"))) void wide_roots(float* values, size_t count) {
  size_t at = 0;
  for (; at + kWideLanes <= count; at += kWideLanes) {
    __m256 v = _mm256_loadu_ps(values + at);
    v = _mm256_sqrt_ps(_mm256_sqrt_ps(_mm256_sqrt_ps(v)));
    _mm256_storeu_ps(values + at, v);
  }
  four_lane_roots(values, at, count);
}

// Asked once, at load; the processor's features are read first, since
// this may run before the runtime's own constructor has read them.
const bool have_wide_roots = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx") != 0;
}();
#endif

}  // namespace

void eighth_roots(float* values, size_t count) {
#if defined(VELMORA_WIDE_ROOTS)
  if (have_wide_roots) {
    wide_roots(values, count);
    return;
  }
#endif
  four_lane_roots(values, 0, count);
}

}  // namespace velmora
