// The enhanced picture's per-point steps: the standard steps' tone curve
// and display, with three things done otherwise.
//
// - Hue: no component is clamped on its own. Light is taken to Display P3
//   unclipped; the tone curve's factor scales the whole triple; what then
//   lies above the display's peak or outside its gamut is brought in by
//   compressing its chroma toward the neutral axis at constant hue and
//   lightness, in a perceptual space: the cone responses (BT.2100's LMS)
//   raised to the power 1/8, where ICtCp's hue lines run nearly straight
//   (mixing in linear light instead turns a bright red some 20 degrees
//   toward orange on its way to white).
// - Highlights: light above the normalising peak, up to the frame's
//   brightest, rolls off in a band at the top of the display's range
//   instead of being clipped flat; the curve below the band is unchanged.
// - Saturated highlights: the curve is driven by a mix of maxRGB and
//   luminance, so a saturated colour is not darkened more than a grey of
//   its luminance, and colours approaching the display's peak are
//   desaturated toward its white rather than clipped.
// Internal, like pipeline/frame_plan.h.
#ifndef VELMORA_SRC_PIPELINE_ENHANCED_STEPS_H
#define VELMORA_SRC_PIPELINE_ENHANCED_STEPS_H

#include <cstdint>

#include "pipeline/trusted_statistics.h"
#include "velmora/curve_params.h"
#include "velmora/grid_limit.h"
#include "velmora/host_records.h"

namespace velmora {

struct FrameModules;

// The roll-off of one frame, on the display's scale (1.0 = its peak).
struct HighlightShoulder {
  // The curve's output where the shoulder starts, 0 to 1; 1 for none.
  float kept;
  // What light at the normalising peak shows, kept to 1.
  float peak_level;
  // 1 / (1 - kept), 0 when there is no shoulder.
  float shoulder_scale;
  // 1 / (top - 1), with top the brightest light over the normalising peak;
  // 0 when there is no light above the peak.
  float band_scale;
};

// What the enhanced steps derive once per frame.
struct EnhancedPlan {
  HighlightShoulder shoulder;
  // Linear Display P3 to relative luminance, and to LMS and back, from the
  // core module's BT.2020 conversion and luminance.
  float luminance[3];
  float to_lms[3][3];
  float from_lms[3][3];
};

// The brightest light of a frame whose maxSCL is absent or not used,
// linear (1.0 = 10000 cd/m2): the distribution's last percent continuing
// the PQ slope of the four before it (the 95th to the 99th percentile),
// or one stop above the scene peak without a 95th percentile (or where
// the scene peak is not the 99th). ToS-s01's statistics give 1914 cd/m2
// this way, where its maxSCL says 1783.
float estimated_top(const FrameModules& modules, const TrustedStatistics& statistics);

// The plan for a display of peak `display_peak`, the normalising peak
// `peak` (the larger of the display's and the scene's) and the frame's
// brightest light `top`: all linear, 1.0 = 10000 cd/m2. No shoulder when
// `top` is not above `peak`.
EnhancedPlan plan_enhanced_steps(const FrameModules& modules, float display_peak, float peak, float top);

// In place over `count` points of `planes` (R, G, B): PQ codes on the
// 12-bit scale in, display values out (linear Display P3, 1.0 at the
// display's peak, every component in [0, 1]). `signal` and `curve_scratch`
// are `count` floats each of scratch.
void apply_enhanced_steps(const FrameModules& modules, const TMParams_perCase& params, const HDR10PlusCurveParams& curve,
                          float peak, const EnhancedPlan& plan, float** planes, uint32_t count, float* signal,
                          float* curve_scratch);

// The same over the N^3 lattice of grid `rows` (R, G, B; red index
// fastest), written into `planes`: the bits of filling the lattice with the
// core module and calling apply_enhanced_steps(), with each channel's codes
// linearised and converted once instead of at every point.
void apply_enhanced_steps_to_lattice(const FrameModules& modules, const TMParams_perCase& params,
                                     const HDR10PlusCurveParams& curve, float peak, const EnhancedPlan& plan,
                                     const unsigned int rows[][kMaxGridSize], uint32_t n, float** planes,
                                     float* signal, float* curve_scratch);

// The steps after the gamut conversion: `planes` hold linear Display P3
// light (1.0 = 10000 cd/m2, unclipped).
void enhanced_steps_from_p3(const TMParams_perCase& params, const HDR10PlusCurveParams& curve, float peak,
                            const EnhancedPlan& plan, float** planes, uint32_t count, float* signal,
                            float* curve_scratch);

}  // namespace velmora

#endif  // VELMORA_SRC_PIPELINE_ENHANCED_STEPS_H
