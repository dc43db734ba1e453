// Element-wise steps over the three planes of a LUT. `planes` points to the
// three plane pointers R, G, B (a LutPlanes); element i is (R[i], G[i], B[i]).
// A count of 0 changes nothing.
#ifndef VELMORA_LUT_STEPS_H
#define VELMORA_LUT_STEPS_H

#include "velmora/export.h"
#include "velmora/host_records.h"

// Scales each triple by (max(out[i] - r, 0) / (1 - r)) / in[i], with
// r = min_luminance / max_luminance: the triple's maxRGB takes the curve's
// value with the display black removed. An element with in[i] == 0 gets the
// factor 0.
VELMORA_API void apply_tone_mapping_output_input_ratio(const TMParams_perCase* params,
                                                       unsigned int count, const float* in,
                                                       const float* out, float** planes);
// Scales a triple whose largest component exceeds clip_level down to it,
// keeping proportions; then clears negative components.
VELMORA_API void hard_clip_smart(float** planes, float clip_level, unsigned int count);
// Clamps each component to [0, clip_level] on its own.
VELMORA_API void hard_clip_dumb(float** planes, float clip_level, unsigned int count);
// Multiplies each component by scale, then clamps it to [0, 1].
VELMORA_API void rgb_scale_with_clipping(float** planes, float scale, unsigned int count);
// max_rgb[i] = the largest of R[i], G[i], B[i] (strict comparisons, so a
// NaN in B always wins and one in R or G never does). aux is not used.
VELMORA_API void adaptive_luminance_mix(unsigned int count, float** planes, float* aux,
                                        float* max_rgb);

#endif  // VELMORA_LUT_STEPS_H
