#include "render/lut_lookup.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <stdexcept>

namespace velmora_cli {

LutLookup::LutLookup(const Lut& lut) : n_(lut.display.grid_size) {
  if (n_ < 2 || n_ > 17) throw std::invalid_argument("a LUT to look up needs 2 to 17 points per axis");
  const size_t points = n_ * n_ * n_;
  for (const auto& plane : lut.planes)
    if (plane.size() != points) throw std::invalid_argument("a LUT plane does not hold N^3 values");
  const uint32_t strides[3] = {1, static_cast<uint32_t>(n_), static_cast<uint32_t>(n_ * n_)};
  for (int c = 0; c < 3; ++c) {
    Axis& axis = axes_[c];
    axis.stride = strides[c];
    axis.bottom = static_cast<float>(lut.grid.points[0][c]);
    axis.top = static_cast<float>(lut.grid.points[n_ - 1][c]);
    for (size_t i = 0; i + 1 < n_; ++i) {
      const uint32_t lo = lut.grid.points[i][c];
      const uint32_t hi = lut.grid.points[i + 1][c];
      if (hi < lo || hi > kLargestGridCode) throw std::invalid_argument("a LUT grid whose codes do not rise");
      axis.lo[i] = static_cast<float>(lo);
      axis.hi[i] = static_cast<float>(hi);
      axis.inverse_width[i] = hi > lo ? 1.0f / static_cast<float>(hi - lo) : 0.0f;
    }
    // The last cell whose lower code is at or below the code; codes past
    // the grid's top are clamped to it before the table is read.
    axis.cell_of_code.assign(kLargestGridCode + 1 + 3, 0);
    size_t cell = 0;
    for (int code = 0; code <= kLargestGridCode; ++code) {
      while (cell + 2 < n_ && static_cast<int>(lut.grid.points[cell + 1][c]) <= code) ++cell;
      axis.cell_of_code[code] = static_cast<uint8_t>(cell);
    }
  }
  values_.assign(points * 4, 0.0f);
  for (size_t i = 0; i < points; ++i)
    for (int c = 0; c < 3; ++c) values_[4 * i + c] = lut.planes[c][i];
}

namespace {
// Puts the larger fraction (and its stride) first.
inline void order_pair(float* a, uint32_t* sa, float* b, uint32_t* sb) {
  const bool swap = *b > *a;
  const float fa = *a, fb = *b;
  const uint32_t ta = *sa, tb = *sb;
  *a = swap ? fb : fa;
  *b = swap ? fa : fb;
  *sa = swap ? tb : ta;
  *sb = swap ? ta : tb;
}
}  // namespace

inline void LutLookup::locate(const Axis& axis, float x, uint32_t* offset, float* fraction) {
  // Written so that NaN lands on the bottom.
  if (!(x > axis.bottom)) x = axis.bottom;
  if (x > axis.top) x = axis.top;
  const unsigned cell = axis.cell_of_code[static_cast<unsigned>(x)];
  *offset = cell * axis.stride;
  // At the cell's top the fraction is 1 exactly, where x * (1 / width)
  // could fall one step short.
  *fraction = x >= axis.hi[cell] ? 1.0f : (x - axis.lo[cell]) * axis.inverse_width[cell];
}

void LutLookup::apply(float r, float g, float b, float out[3]) const {
  uint32_t offset_r, offset_g, offset_b;
  float fr, fg, fb;
  locate(axes_[0], r, &offset_r, &fr);
  locate(axes_[1], g, &offset_g, &fg);
  locate(axes_[2], b, &offset_b, &fb);
  const uint32_t sr = axes_[0].stride, sg = axes_[1].stride, sb = axes_[2].stride;

  // The cell splits into six tetrahedra along its diagonal; the order of the
  // three fractions picks the one holding the point and the path of corners
  // from (0,0,0) to (1,1,1) through it: along the axis of the largest
  // fraction first, then the middle one. A sorting network without
  // branches finds the order (which way a tie goes changes no value: its
  // corner's weight is 0). The weights are differences of fractions, so a
  // corner's value comes back exactly.
  float f1 = fr, f2 = fg, f3 = fb;
  uint32_t s1 = sr, s2 = sg, s3 = sb;
  order_pair(&f1, &s1, &f2, &s2);
  order_pair(&f2, &s2, &f3, &s3);
  order_pair(&f1, &s1, &f2, &s2);
  const uint32_t step1 = s1, step2 = s1 + s2;
  const float* c0 = &values_[4 * static_cast<size_t>(offset_r + offset_g + offset_b)];
  const float* c1 = c0 + 4 * step1;
  const float* c2 = c0 + 4 * step2;
  const float* c3 = c0 + 4 * (sr + sg + sb);
  const float w0 = 1.0f - f1, w1 = f1 - f2, w2 = f2 - f3, w3 = f3;
  for (int c = 0; c < 3; ++c) out[c] = w0 * c0[c] + w1 * c1[c] + w2 * c2[c] + w3 * c3[c];
}

void LutLookup::apply_rgb(const float* in, float* out, size_t count) const {
  size_t done = 0;
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) {
    done = count / 8 * 8;
    apply_rgb_avx2(in, out, done);
  }
#endif
  for (size_t i = done; i < count; ++i) {
    float result[3];
    apply(in[3 * i], in[3 * i + 1], in[3 * i + 2], result);
    out[3 * i] = result[0];
    out[3 * i + 1] = result[1];
    out[3 * i + 2] = result[2];
  }
}

#if defined(__x86_64__)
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

#endif  // __x86_64__

}  // namespace velmora_cli
