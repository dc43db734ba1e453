// LutLookup::apply_rgb() eight pixels at a time on x86-64 processors with
// AVX2: LutLookup::apply()'s arithmetic on eight lanes, in the same order,
// so the same bits. apply_rgb() chooses it once, by what the processor has.
#if defined(__x86_64__)
#include <immintrin.h>

#include "render/lut_lookup.h"

namespace velmora_cli {

namespace {
// order_pair() on eight lanes.
__attribute__((target("avx2"))) inline void order_lanes(__m256* a, __m256i* sa, __m256* b, __m256i* sb) {
  const __m256 swap = _mm256_cmp_ps(*b, *a, _CMP_GT_OQ);
  const __m256 fa = *a, fb = *b;
  const __m256 ta = _mm256_castsi256_ps(*sa), tb = _mm256_castsi256_ps(*sb);
  *a = _mm256_blendv_ps(fa, fb, swap);
  *b = _mm256_blendv_ps(fb, fa, swap);
  *sa = _mm256_castps_si256(_mm256_blendv_ps(ta, tb, swap));
  *sb = _mm256_castps_si256(_mm256_blendv_ps(tb, ta, swap));
}

// Entry `cell` (0 to 15) of a 16-entry table in each lane, through two
// in-register permutes rather than a gather.
__attribute__((target("avx2"))) inline __m256 cell_entry(const float* table, __m256i cell) {
  const __m256 low = _mm256_permutevar8x32_ps(_mm256_loadu_ps(table), cell);
  const __m256 high = _mm256_permutevar8x32_ps(_mm256_loadu_ps(table + 8), cell);
  const __m256 upper = _mm256_castsi256_ps(_mm256_cmpgt_epi32(cell, _mm256_set1_epi32(7)));
  return _mm256_blendv_ps(low, high, upper);
}
}  // namespace

// apply() on eight pixels at once: each step below is the scalar step's
// operation on eight lanes, in the same order.
__attribute__((target("avx2"))) void LutLookup::apply_rgb_avx2(const float* in, float* out, size_t count) const {
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256i diagonal = _mm256_set1_epi32(static_cast<int>(axes_[0].stride + axes_[1].stride + axes_[2].stride));
  alignas(32) float lanes[3][8];
  for (size_t i = 0; i < count; i += 8) {
    for (int k = 0; k < 8; ++k)
      for (int c = 0; c < 3; ++c) lanes[c][k] = in[3 * (i + k) + c];
    __m256 f[3];
    __m256i stride[3];
    __m256i offset = _mm256_setzero_si256();
    for (int c = 0; c < 3; ++c) {
      const Axis& axis = axes_[c];
      // max(x, bottom) takes the bottom for NaN, as the scalar test does.
      __m256 x = _mm256_max_ps(_mm256_load_ps(lanes[c]), _mm256_set1_ps(axis.bottom));
      x = _mm256_min_ps(x, _mm256_set1_ps(axis.top));
      // Four bytes read at the code, the cell in the lowest.
      const __m256i cell = _mm256_and_si256(
          _mm256_i32gather_epi32(reinterpret_cast<const int*>(axis.cell_of_code.data()), _mm256_cvttps_epi32(x), 1),
          _mm256_set1_epi32(0xff));
      const __m256 lo = cell_entry(axis.lo, cell);
      const __m256 hi = cell_entry(axis.hi, cell);
      const __m256 inverse = cell_entry(axis.inverse_width, cell);
      const __m256 inside = _mm256_mul_ps(_mm256_sub_ps(x, lo), inverse);
      f[c] = _mm256_blendv_ps(inside, one, _mm256_cmp_ps(x, hi, _CMP_GE_OQ));
      stride[c] = _mm256_set1_epi32(static_cast<int>(axis.stride));
      offset = _mm256_add_epi32(offset, _mm256_mullo_epi32(cell, stride[c]));
    }
    order_lanes(&f[0], &stride[0], &f[1], &stride[1]);
    order_lanes(&f[1], &stride[1], &f[2], &stride[2]);
    order_lanes(&f[0], &stride[0], &f[1], &stride[1]);
    // The corners' first floats, and their weights.
    alignas(32) int32_t at[4][8];
    alignas(32) float weight[4][8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at[0]), _mm256_slli_epi32(offset, 2));
    _mm256_store_si256(reinterpret_cast<__m256i*>(at[1]), _mm256_slli_epi32(_mm256_add_epi32(offset, stride[0]), 2));
    _mm256_store_si256(reinterpret_cast<__m256i*>(at[2]),
                       _mm256_slli_epi32(_mm256_add_epi32(offset, _mm256_add_epi32(stride[0], stride[1])), 2));
    _mm256_store_si256(reinterpret_cast<__m256i*>(at[3]), _mm256_slli_epi32(_mm256_add_epi32(offset, diagonal), 2));
    _mm256_store_ps(weight[0], _mm256_sub_ps(one, f[0]));
    _mm256_store_ps(weight[1], _mm256_sub_ps(f[0], f[1]));
    _mm256_store_ps(weight[2], _mm256_sub_ps(f[1], f[2]));
    _mm256_store_ps(weight[3], f[2]);
    // Per pixel, a corner's three planes are one 16-byte load: four loads
    // and the weighted sum in the scalar order, all planes at once, where
    // gathers would cost more.
    const float* values = values_.data();
    for (int k = 0; k < 8; ++k) {
      __m128 sum = _mm_mul_ps(_mm_set1_ps(weight[0][k]), _mm_loadu_ps(values + at[0][k]));
      sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(weight[1][k]), _mm_loadu_ps(values + at[1][k])));
      sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(weight[2][k]), _mm_loadu_ps(values + at[2][k])));
      sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(weight[3][k]), _mm_loadu_ps(values + at[3][k])));
      alignas(16) float rgb[4];
      _mm_store_ps(rgb, sum);
      out[3 * (i + k)] = rgb[0];
      out[3 * (i + k) + 1] = rgb[1];
      out[3 * (i + k) + 2] = rgb[2];
    }
  }
}

}  // namespace velmora_cli

#endif  // __x86_64__
