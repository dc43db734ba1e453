// The tone curve element by element: the per-call values derived from the
// display and the curve parameters, and the evaluation of one input in
// exactly the order of operations that defines the curve's bits. The
// vector path (tone_curve_vector.h) must reproduce these to the last bit.
#ifndef VELMORA_SRC_CURVE_CURVE_SHAPE_H
#define VELMORA_SRC_CURVE_CURVE_SHAPE_H

#include <cstdint>

#include "curve/curve_tables.h"
#include "velmora/curve_params.h"
#include "velmora/host_records.h"

namespace velmora {

// Order of the Bezier segment for an anchor count: count + 1 modulo 256, so
// 255 gives order 0 (a sum of 0). Counts of 16 to 254 lie beyond the
// record and the coefficient table and are read as 15.
constexpr unsigned bezier_order(uint8_t anchor_count) {
  if (anchor_count == 255) return 0;
  return anchor_count > 15 ? 16u : anchor_count + 1u;
}

// base^exponent by square-and-multiply from the lowest bit up; never a
// general power function, whose last bit differs between math libraries.
// base: any float; exponent: 0..255 (0 gives 1.0, also for a base of 0).
inline float power_by_squaring(float base, unsigned exponent) {
  if (exponent == 0) return 1.0f;
  float result = 1.0f;
  float b = base;
  while (exponent != 0) {
    if ((exponent & 1u) != 0) result = result * b;
    exponent >>= 1;
    b = b * b;
  }
  return result;
}

// Bezier sum of order n with P0 = 0 (its term left out), P1..P(n-1) =
// anchors[0..n-2] and Pn = 1, summed for k = 1..n in order.
// n: 0..16 (0 gives 0); anchors: 0..1; t: 0..1 on the curve, though the dark
// segment evaluates it below 0 for negative inputs.
inline float bezier_sum(unsigned n, const float* anchors, float t) {
  if (n == 0) return 0.0f;
  const float s = 1.0f - t;
  float sum = 0.0f;
  for (unsigned k = 1; k <= n; ++k) {
    const float p = k == n ? 1.0f : anchors[k - 1];
    const float c = static_cast<float>(binomial_coefficients[n - 1][k]);
    const float term = p * ((power_by_squaring(t, k) * c) * power_by_squaring(s, n - k));
    sum = sum + term;
  }
  return sum;
}

// Values computed once per call; every division of the curve is here.
struct CurveShape {
  float black;           // r = min_luminance / max_luminance: 0..1
  float linear_slope;    // knee_y / knee_x, 0 when knee_x is 0
  float bezier_scale;    // 1 / (1 - knee_x), 0 when that is 0
  float dark_threshold;  // T = (knee_x / knee_y) * (10 r), 0 when knee_y is 0
  float dark_scale;      // 1 / T, 0 when T is 0
  float dark_span;       // 10 r - r
  float knee_x;          // 0..1
  float knee_y;          // 0..1
  unsigned order;        // Bezier order: 0..16
  const float* anchors;  // P1..P(order - 1), in the caller's record
};

inline CurveShape make_curve_shape(const TMParams_perCase* params,
                                   const HDR10PlusCurveParams* curve) {
  CurveShape c;
  c.black = params->min_luminance / params->max_luminance;
  c.knee_x = curve->knee_point_x;
  c.knee_y = curve->knee_point_y;
  c.linear_slope = c.knee_x == 0.0f ? 0.0f : c.knee_y / c.knee_x;
  const float bezier_span = 1.0f - c.knee_x;
  c.bezier_scale = bezier_span == 0.0f ? 0.0f : 1.0f / bezier_span;
  const float dark_top = c.black * 10.0f;
  c.dark_threshold = c.knee_y != 0.0f ? (c.knee_x / c.knee_y) * dark_top : 0.0f;
  c.dark_scale = c.dark_threshold == 0.0f ? 0.0f : 1.0f / c.dark_threshold;
  c.dark_span = dark_top - c.black;
  c.order = bezier_order(curve->num_bezier_curve_anchors);
  c.anchors = curve->bezier_curve_anchors;
  return c;
}

// The curve at one input. in: relative maxRGB, 0..1 (above 1 and NaN count
// as 1; negative inputs take the dark segment). Result: relative to the
// display peak, r..1 for inputs in 0..1.
inline float tone_curve_at(const CurveShape& c, float in) {
  const float x = in < 1.0f ? in : 1.0f;
  if (x <= c.dark_threshold) {
    // Dark segment. Lifts black to the display's black level r and rises
    // to 10 r at the threshold T, where the line through the origin has
    // the same height, along a fixed order-4 Bezier in u = x / T.
    const float u = x * c.dark_scale;
    return c.black + c.dark_span * bezier_sum(4, dark_curve_params.bezier_curve_anchors, u);
  }
  if (x <= c.knee_x) {
    // Linear segment. Mid-tones keep their proportion up to the knee point,
    // scaled by the knee's slope.
    return c.linear_slope * x;
  }
  // Bezier segment. Rolls the highlights off from the knee point to (1, 1)
  // along the frame's own anchors, t running 0..1 over [knee_x, 1].
  const float t = (x - c.knee_x) * c.bezier_scale;
  return c.knee_y + (1.0f - c.knee_y) * bezier_sum(c.order, c.anchors, t);
}

}  // namespace velmora

#endif  // VELMORA_SRC_CURVE_CURVE_SHAPE_H
