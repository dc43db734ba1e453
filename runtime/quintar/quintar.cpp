#include "velmora/quintar.h"

#include <cstring>

#include "common/array_overlap.h"
#include "common/simd.h"
#include "gamut.h"
#include "pq.h"
#include "velmora/luminance_units.h"
#include "velmora/status.h"

namespace {

using velmora::kInvalidArgument;
using velmora::simd::F4;
using velmora::simd::I4;
using velmora::kMaxGridSize;

// Whole 12-bit codes, the values the lattice holds, come from the table;
// anything else is evaluated. Both give the same bits.
inline float eotf_of_code(float value, uint32_t max_code, const float* table) {
  if (max_code == velmora::kLargestGridCode && value >= 0.0f && value <= static_cast<float>(velmora::kLargestGridCode)) {
    const auto k = static_cast<int>(value);
    if (static_cast<float>(k) == value) return table[k];
  }
  return static_cast<float>(quintar::pq_eotf(static_cast<double>(value) / max_code));
}

}  // namespace

extern "C" int32_t input_gen(const uint32_t grid[][kMaxGridSize], float** planes, uint32_t n,
                             uint32_t order) {
  if (n > kMaxGridSize || (order != QUINTAR_ORDER_RED_FASTEST && order != QUINTAR_ORDER_BLUE_FASTEST))
    return kInvalidArgument;
  // Red fastest: point r + n*g + n*n*b; blue fastest swaps the roles of the
  // red and blue rows.
  const bool red_fastest = order == QUINTAR_ORDER_RED_FASTEST;
  float* fast_plane = red_fastest ? planes[0] : planes[2];
  float* slow_plane = red_fastest ? planes[2] : planes[0];
  const uint32_t* fast_row = red_fastest ? grid[0] : grid[2];
  const uint32_t* slow_row = red_fastest ? grid[2] : grid[0];
  float* g = planes[1];
  uint32_t point = 0;
  for (uint32_t slow = 0; slow < n; ++slow) {
    const auto slow_code = static_cast<float>(slow_row[slow]);
    for (uint32_t mid = 0; mid < n; ++mid) {
      const auto mid_code = static_cast<float>(grid[1][mid]);
      for (uint32_t fast = 0; fast < n; ++fast, ++point) {
        fast_plane[point] = static_cast<float>(fast_row[fast]);
        g[point] = mid_code;
        slow_plane[point] = slow_code;
      }
    }
  }
  return 0;
}

extern "C" int32_t st2084_inverse_tf_plus(float** planes, uint32_t count, uint32_t num_planes,
                                          uint32_t max_code, uint32_t normalised) {
  if (max_code == 0) return kInvalidArgument;
  const float* table = quintar::pq_eotf_12bit_table();
  const float scale = normalised != 0 ? 1.0f : velmora::kPqPeakCdM2;
  const bool twelve_bit = max_code == velmora::kLargestGridCode;
  constexpr auto kTop = static_cast<float>(velmora::kLargestGridCode);
  for (uint32_t p = 0; p < num_planes; ++p) {
    float* plane = planes[p];
    if (twelve_bit) {
      // The lattice holds whole 12-bit codes. Four lanes at a time: each
      // value held to the table's range before it becomes an index (NaN goes
      // to 0), and when all four equal their indices, four table loads. Any
      // other group, and the last partial one, go value by value, with the
      // same bits.
      const F4 zero = velmora::simd::splat(0.0f);
      const F4 top = velmora::simd::splat(kTop);
      const F4 scales = velmora::simd::splat(scale);
      uint32_t i = 0;
      for (; i + velmora::simd::kLanes <= count; i += velmora::simd::kLanes) {
        const F4 v = velmora::simd::load(plane + i);
        const F4 held = v > zero ? (v < top ? v : top) : zero;
        const I4 k = __builtin_convertvector(held, I4);  // truncation, in range
        if (velmora::simd::any(__builtin_convertvector(k, F4) != v)) {
          for (uint32_t j = i; j < i + velmora::simd::kLanes; ++j)
            plane[j] = eotf_of_code(plane[j], max_code, table) * scale;
        } else {
          velmora::simd::store(plane + i, F4{table[k[0]], table[k[1]], table[k[2]], table[k[3]]} * scales);
        }
      }
      for (; i < count; ++i) plane[i] = eotf_of_code(plane[i], max_code, table) * scale;
      continue;
    }
    // Other scales: lattice planes hold long runs of one code (a green
    // value repeats N times, a blue one N * N times), so the last result
    // serves an equal input. Equal inputs (including -0 and +0) give equal
    // results; NaN is never equal and always converted.
    bool have_last = false;
    float last_in = 0.0f;
    float last_out = 0.0f;
    for (uint32_t i = 0; i < count; ++i) {
      const float v = plane[i];
      if (!have_last || v != last_in) {
        have_last = true;
        last_in = v;
        last_out = eotf_of_code(v, max_code, table) * scale;
      }
      plane[i] = last_out;
    }
  }
  return 0;
}

extern "C" int32_t st2084_forward_tf(float** planes, uint32_t count, uint32_t num_planes,
                                     uint32_t normalised_input, uint32_t max_code) {
  for (uint32_t p = 0; p < num_planes; ++p) {
    float* plane = planes[p];
    for (uint32_t i = 0; i < count; ++i) {
      double linear = plane[i];
      if (normalised_input == 0) linear /= static_cast<double>(velmora::kPqPeakCdM2);
      plane[i] = static_cast<float>(quintar::pq_inverse_eotf(linear) * max_code);
    }
  }
  return 0;
}

namespace {

// Four points at a time with the same float operations in the same order
// as one point at a time, so the results are the same bits. Only for planes
// that share no memory: an in-place update of one plane would otherwise
// change the inputs of another. The planes are separate arrays of the host,
// so they are compared as addresses, not as pointers.

bool planes_apart(float* a, float* b, float* c, uint32_t count) {
  return velmora::written_arrays_disjoint({a, b, c}, {}, count);
}

}  // namespace

extern "C" int32_t rgb2rgb_conv(float** planes, uint32_t code, uint32_t count) {
  quintar::Matrix3f m;
  if (!quintar::conversion_matrix_f(code, &m)) return 0;
  float* r = planes[0];
  float* g = planes[1];
  float* b = planes[2];
  uint32_t i = 0;
  if (planes_apart(r, g, b, count)) {
    for (; i + 4 <= count; i += 4) {
      const F4 ri = velmora::simd::load(r + i);
      const F4 gi = velmora::simd::load(g + i);
      const F4 bi = velmora::simd::load(b + i);
      velmora::simd::store(r + i, m.m[0][0] * ri + m.m[0][1] * gi + m.m[0][2] * bi);
      velmora::simd::store(g + i, m.m[1][0] * ri + m.m[1][1] * gi + m.m[1][2] * bi);
      velmora::simd::store(b + i, m.m[2][0] * ri + m.m[2][1] * gi + m.m[2][2] * bi);
    }
  }
  for (; i < count; ++i) {
    const float ri = r[i], gi = g[i], bi = b[i];
    r[i] = m.m[0][0] * ri + m.m[0][1] * gi + m.m[0][2] * bi;
    g[i] = m.m[1][0] * ri + m.m[1][1] * gi + m.m[1][2] * bi;
    b[i] = m.m[2][0] * ri + m.m[2][1] * gi + m.m[2][2] * bi;
  }
  return 0;
}

extern "C" int32_t rgb2y(float** planes, uint32_t count, float* luma) {
  float w[3];
  quintar::bt2020_luma_weights(w);
  for (uint32_t i = 0; i < count; ++i)
    luma[i] = w[0] * planes[0][i] + w[1] * planes[1][i] + w[2] * planes[2][i];
  return 0;
}

extern "C" int32_t get_revision_hdr_core(int32_t* major, int32_t* minor) {
  if (major == nullptr || minor == nullptr) return kInvalidArgument;
  *major = QUINTAR_VERSION_MAJOR;
  *minor = QUINTAR_VERSION_MINOR;
  return 0;
}
