// The enhanced picture's per-point steps: the standard steps' tone curve
// and display, with three things done otherwise.
//
// - Colour: the curve is driven by the largest Display P3 component of the
//   unclipped light, and its factor scales the whole triple, so that every
//   colour keeps its chromaticity (hue and saturation) and its largest
//   component never passes the peak. Nothing is clamped component by
//   component, and no bright colour is mixed toward white.
// - Gamut: what then lies outside Display P3, or near its edge, has its
//   chroma compressed toward the neutral axis with a soft knee, at
//   constant hue and luminance, in a perceptual space: the cone responses
//   (BT.2100's LMS) raised to the power 1/8, where ICtCp's hue lines run
//   nearly straight (mixing in linear light instead turns a bright red
//   some 20 degrees toward orange). Colours well inside keep their chroma.
// - Highlights: from a knee below the display's peak up, the curve leaves
//   the OOTF module's and runs, on the eighth root of light, a rational
//   shoulder from the knee to the display's peak, slope-continuous at the
//   knee, which reaches the peak past the frame's brightest light: the
//   highlights keep their gradation over the top of the display's range,
//   and light the metadata understates still rolls off instead of being
//   cut at one level.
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

// The highlights' shoulder of one frame. On the eighth roots of light
// (x of the source, y of the display, both normalised: 1.0 = 10000
// cd/m2), from the knee (x_k, y_k) the display shows
//   y = y_k + span R(u),  u = min((x - x_k) / (x_end - x_k), 1),
//   R(u) = a u / (1 + (a - 1) u),
// so R(0) = 0, R(1) = 1 and R'(0) = a, which matches the OOTF module's
// slope at the knee; the display's peak is reached at x_end.
struct HighlightShoulder {
  // The curve's input (largest component over the normalising peak) from
  // which the shoulder holds; +infinity for none.
  float knee;
  float knee_level;    // what the curve shows at the knee, 0 to 1 of the display's peak; 1 for none
  float peak_root;     // the eighth root of the normalising peak: x = peak_root * input^(1/8)
  float knee_x, knee_y;
  float span;          // y of the display's peak minus knee_y, > 0
  float end_scale;     // 1 / (x_end - x_k)
  float slope;         // a, at least 1
  float display_scale; // 1 / the display's peak: y^8 to the display's scale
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

// The plan for the display of `params` with the OOTF module's `curve`,
// the normalising peak `peak` (the larger of the display's and the
// scene's) and the frame's brightest light `top` (above or under `peak`),
// both linear (1.0 = 10000 cd/m2). The knee sits lower the further `top`
// lies above `peak`, and never at the display's peak: metadata may
// understate the light.
EnhancedPlan plan_enhanced_steps(const FrameModules& modules, const TMParams_perCase& params,
                                 const HDR10PlusCurveParams& curve, float peak, float top);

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
