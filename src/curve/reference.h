// Element-by-element versions of the exported curve and plane steps: the
// definition of their results. The exported functions run vector code
// where the arrays allow it and must equal these bit for bit; tests and
// benchmarks compare the two.
#ifndef VELMORA_SRC_CURVE_REFERENCE_H
#define VELMORA_SRC_CURVE_REFERENCE_H

#include "velmora/curve_params.h"
#include "velmora/host_records.h"

namespace velmora::reference {

void nth_order_tone_mapping_curve(const TMParams_perCase* params, unsigned int count,
                                  const HDR10PlusCurveParams* curve, const float* in, float* out);
// The fast curve with its interval found by bisection.
void speedup_nth_order_tone_mapping_curve(const TMParams_perCase* params, unsigned int count,
                                          const HDR10PlusCurveParams* curve, const float* in,
                                          float* out);
void apply_tone_mapping_output_input_ratio(const TMParams_perCase* params, unsigned int count,
                                           const float* in, const float* out, float** planes);
void hard_clip_smart(float** planes, float clip_level, unsigned int count);
void hard_clip_dumb(float** planes, float clip_level, unsigned int count);
void rgb_scale_with_clipping(float** planes, float scale, unsigned int count);
void adaptive_luminance_mix(unsigned int count, float** planes, float* aux, float* max_rgb);

}  // namespace velmora::reference

#endif  // VELMORA_SRC_CURVE_REFERENCE_H
