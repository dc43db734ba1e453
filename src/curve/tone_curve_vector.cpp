// The tone curve four inputs at a time.
//
// Each lane repeats the element-by-element arithmetic of tone_curve_at():
// the same operations on the same operands in the same order. Two things
// make it cheaper without changing a bit:
//
// * Powers are shared. Square-and-multiply from the lowest bit multiplies
//   the partial product of the exponent's lower bits by b^(2^h) for its
//   highest bit h, and b^(2^h) is the same chain of squarings for every
//   exponent. So b^e = b^(e - 2^h) * b^(2^h), with b^(2^h) the square of
//   b^(2^(h-1)): one multiplication per power instead of a loop per term.
//   (The loop's first product 1.0 * b^(2^j) is b^(2^j) itself.)
// * The three segments are computed for all lanes and each lane selects
//   its own; a segment that no lane of the group takes is skipped.
//
// The Bezier order is a template parameter so that every loop unrolls and
// the powers stay in registers.
#include "curve/tone_curve_vector.h"

#include <utility>

#include "common/simd.h"

namespace velmora {
namespace {

using simd::F4;
using simd::M4;
using simd::splat;

// pw[e] = b^e for e = 1..E, in the square-and-multiply rounding.
template <unsigned E>
inline void powers(F4 b, F4* pw) {
  pw[1] = b;
#pragma GCC unroll 16
  for (unsigned e = 2; e <= E; ++e) {
    unsigned high = 1;
    while (high * 2 <= e) high *= 2;
    pw[e] = high == e ? pw[e / 2] * pw[e / 2] : pw[e - high] * pw[high];
  }
}

// The Bezier sum of order N at t; p[k - 1] holds P_k splatted.
template <unsigned N>
inline F4 bezier_sum_vector(F4 t, const F4* p) {
  if constexpr (N == 0) {
    return splat(0.0f);
  } else {
    const F4 s = splat(1.0f) - t;
    F4 tp[N + 1];
    F4 sp[N + 1];
    powers<N>(t, tp);
    if constexpr (N > 1) powers<N - 1>(s, sp);
    F4 sum = splat(0.0f);
#pragma GCC unroll 16
    for (unsigned k = 1; k <= N; ++k) {
      F4 term = tp[k] * splat(static_cast<float>(binomial_coefficients[N - 1][k]));
      // s^0 and Pn are 1: their products leave the term as it is.
      if (k < N) term = p[k - 1] * (term * sp[N - k]);
      sum = sum + term;
    }
    return sum;
  }
}

struct CurveConstants {
  F4 black, linear_slope, bezier_scale, dark_threshold, dark_scale, dark_span, knee_x, knee_y,
      one_minus_knee_y;
  F4 dark_anchors[3];
  F4 anchors[15];
};

// The segments of tone_curve_at(), tested in the same order: a lane at or
// below T takes the dark segment whatever the knee, else a lane at or below
// the knee takes the line, else the Bezier segment. The comparisons fail
// for NaN thresholds as the scalar ones do, sending such lanes on to the
// Bezier segment.
template <unsigned N>
inline F4 tone_curve_group(const CurveConstants& c, F4 in) {
  const F4 one = splat(1.0f);
  const F4 x = in < one ? in : one;  // above 1 and NaN count as 1
  const M4 dark = x <= c.dark_threshold;
  const M4 linear = x <= c.knee_x;
  // Linear segment: mid-tones up to the knee.
  F4 result = c.linear_slope * x;
  if (simd::any(~dark & ~linear)) {
    // Bezier segment: the highlight roll-off from the knee to (1, 1).
    const F4 t = (x - c.knee_x) * c.bezier_scale;
    const F4 curved = c.knee_y + c.one_minus_knee_y * bezier_sum_vector<N>(t, c.anchors);
    result = linear ? result : curved;
  }
  if (simd::any(dark)) {
    // Dark segment: black lifted to the display's black level.
    const F4 u = x * c.dark_scale;
    const F4 lifted = c.black + c.dark_span * bezier_sum_vector<4>(u, c.dark_anchors);
    result = dark ? lifted : result;
  }
  return result;
}

template <unsigned N>
void tone_curve_groups(const CurveConstants& c, const float* in, float* out, size_t count) {
  size_t i = 0;
  for (; i + simd::kLanes <= count; i += simd::kLanes)
    simd::store(out + i, tone_curve_group<N>(c, simd::load(in + i)));
  if (i < count) {
    const size_t rest = count - i;
    simd::store_partial(out + i, tone_curve_group<N>(c, simd::load_partial(in + i, rest)), rest);
  }
}

template <unsigned... N>
void dispatch(unsigned order, const CurveConstants& c, const float* in, float* out, size_t count,
              std::integer_sequence<unsigned, N...>) {
  using Groups = void (*)(const CurveConstants&, const float*, float*, size_t);
  static constexpr Groups table[] = {&tone_curve_groups<N>...};
  table[order](c, in, out, count);
}

}  // namespace

void tone_curve_vector(const CurveShape& shape, const float* in, float* out, size_t count) {
  CurveConstants c;
  c.black = splat(shape.black);
  c.linear_slope = splat(shape.linear_slope);
  c.bezier_scale = splat(shape.bezier_scale);
  c.dark_threshold = splat(shape.dark_threshold);
  c.dark_scale = splat(shape.dark_scale);
  c.dark_span = splat(shape.dark_span);
  c.knee_x = splat(shape.knee_x);
  c.knee_y = splat(shape.knee_y);
  c.one_minus_knee_y = splat(1.0f - shape.knee_y);
  for (unsigned k = 0; k < 3; ++k) c.dark_anchors[k] = splat(dark_curve_params.bezier_curve_anchors[k]);
  for (unsigned k = 0; k < 15; ++k)
    c.anchors[k] = splat(k + 1 < shape.order ? shape.anchors[k] : 0.0f);
  dispatch(shape.order, c, in, out, count, std::make_integer_sequence<unsigned, 17>{});
}

}  // namespace velmora
