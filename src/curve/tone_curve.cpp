// The tone curve and its two primitives.
#include "velmora/tone_curve.h"

#include "common/array_overlap.h"
#include "curve/curve_shape.h"
#include "curve/reference.h"
#include "curve/tone_curve_vector.h"

namespace velmora::reference {

void nth_order_tone_mapping_curve(const TMParams_perCase* params, unsigned int count,
                                  const HDR10PlusCurveParams* curve, const float* in, float* out) {
  const CurveShape shape = make_curve_shape(params, curve);
  for (unsigned int i = 0; i < count; ++i) out[i] = tone_curve_at(shape, in[i]);
}

}  // namespace velmora::reference

void nth_order_tone_mapping_curve(const TMParams_perCase* params, unsigned int count,
                                  const HDR10PlusCurveParams* curve, const float* in, float* out) {
  if (count == 0) return;
  // In place or apart, each group of inputs is read before its outputs are
  // written. Any other overlap makes outputs later inputs (or the other way
  // round), which only the element-by-element order gets right.
  if (out != in && velmora::floats_overlap(in, out, count)) {
    velmora::reference::nth_order_tone_mapping_curve(params, count, curve, in, out);
    return;
  }
  velmora::tone_curve_vector(velmora::make_curve_shape(params, curve), in, out, count);
}

float bernstein_polynomial_eval(const HDR10PlusCurveParams* curve, float t) {
  return velmora::bezier_sum(velmora::bezier_order(curve->num_bezier_curve_anchors),
                             curve->bezier_curve_anchors, t);
}

float pow_int_exp(float base, unsigned char exponent) {
  return velmora::power_by_squaring(base, exponent);
}
