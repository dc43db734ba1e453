// The knee-plus-Bezier tone curve with its fixed dark segment near black.
//
// Input: maxRGB relative to the frame's peak, 0..1 (larger values and NaN
// count as 1). Output: relative to the display's max_luminance, where the
// black ratio r = min_luminance / max_luminance is the display's black.
// All arithmetic is single precision; powers are square-and-multiply, so
// results are identical on every architecture.
#ifndef VELMORA_TONE_CURVE_H
#define VELMORA_TONE_CURVE_H

#include "velmora/curve_params.h"
#include "velmora/export.h"
#include "velmora/host_records.h"

// out[i] = curve(in[i]) for i < count; out may alias in. Reads
// max_luminance and min_luminance of params.
VELMORA_API void nth_order_tone_mapping_curve(const TMParams_perCase* params, unsigned int count,
                                              const HDR10PlusCurveParams* curve, const float* in,
                                              float* out);

// The same curve sampled at 256 log-spaced positions in [5e-8, 1] and
// interpolated linearly.
VELMORA_API void speedup_nth_order_tone_mapping_curve(const TMParams_perCase* params,
                                                      unsigned int count,
                                                      const HDR10PlusCurveParams* curve,
                                                      const float* in, float* out);

// The Bezier sum B(t) of order num_bezier_curve_anchors + 1 with P0 = 0 and
// Pn = 1; 0 at t = 0 and exactly 1 at t = 1.
VELMORA_API float bernstein_polynomial_eval(const HDR10PlusCurveParams* curve, float t);

// base^exponent by square-and-multiply; exponent 0 gives 1.0.
VELMORA_API float pow_int_exp(float base, unsigned char exponent);

#endif  // VELMORA_TONE_CURVE_H
