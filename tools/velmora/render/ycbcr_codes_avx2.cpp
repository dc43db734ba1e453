// codes_scalar() on x86-64 processors with AVX2.
#if defined(__x86_64__)
#include <immintrin.h>

#include "render/ycbcr_codes.h"

namespace velmora_cli {

namespace {

// Eight 10-bit samples as floats.
__attribute__((target("avx2"))) inline __m256 to_float(const uint16_t* v) {
  // Reads 16 bytes from any alignment. The samples are widened without sign to 32 bits first,
  // because the conversion to float takes 32-bit integers.
  return _mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v))));
}

}  // namespace

// codes_scalar() eight pixels at a time, `count` a multiple of 8, with
// the same operations in the same order.
__attribute__((target("avx2"))) void codes_avx2(const uint16_t* luma, const uint16_t* cb, const uint16_t* cr,
                                                const Range& range, int x0, int count, float* rgb) {
  const __m256 luma_scale = _mm256_set1_ps(1.0f / range.luma_span);
  const __m256 chroma_scale = _mm256_set1_ps(1.0f / range.chroma_span);
  const __m256 luma_offset = _mm256_set1_ps(range.luma_offset), chroma_zero = _mm256_set1_ps(kChromaZero);
  const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f), top = _mm256_set1_ps(kLargestCode);
  // _mm256_store_ps() needs 32-byte alignment. Each lane holds one channel of the eight pixels.
  alignas(32) float lanes[3][8];
  // A count of 16 runs at i = 0 and 8. A count that is no multiple of 8 would make the last step
  // read and write beyond the range.
  for (int i = 0; i < count; i += 8) {
    const int x = x0 + i;
    const __m256 Cb = _mm256_mul_ps(_mm256_sub_ps(to_float(cb + x), chroma_zero), chroma_scale);
    const __m256 Cr = _mm256_mul_ps(_mm256_sub_ps(to_float(cr + x), chroma_zero), chroma_scale);
    // What chroma adds to red, green and blue, in that order, which is also the order of the
    // lanes.
    const __m256 d[3] = {
        _mm256_mul_ps(_mm256_set1_ps(kCrToR), Cr),
        _mm256_sub_ps(_mm256_mul_ps(_mm256_set1_ps(-kCbToG), Cb), _mm256_mul_ps(_mm256_set1_ps(kCrToG), Cr)),
        _mm256_mul_ps(_mm256_set1_ps(kCbToB), Cb)};
    const __m256 Y = _mm256_mul_ps(_mm256_sub_ps(to_float(luma + x), luma_offset), luma_scale);
    for (int c = 0; c < 3; ++c) {
      // unit_clamped(): below 0 to 0, above 1 to 1.
      __m256 v = _mm256_add_ps(Y, d[c]);
      v = _mm256_min_ps(_mm256_max_ps(v, zero), one);
      _mm256_store_ps(lanes[c], _mm256_mul_ps(v, top));
    }
    // Indexed by i rather than x, as the output begins with pixel x0; each step fills 24 floats.
    float* out = rgb + 3 * static_cast<size_t>(i);
    // Interleaves the three channel lanes into R G B triples.
    for (int k = 0; k < 8; ++k) {
      out[3 * k] = lanes[0][k];
      out[3 * k + 1] = lanes[1][k];
      out[3 * k + 2] = lanes[2][k];
    }
  }
}

}  // namespace velmora_cli

#endif  // __x86_64__
