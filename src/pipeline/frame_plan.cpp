#include "pipeline/frame_plan.h"

#include "pipeline/accurate_grid.h"
#include "pipeline/scene_peak.h"
#include "pipeline/custom_grid_design.h"
#include "velmora/luminance_units.h"
#include "velmora/lut_steps.h"
#include "velmora/tone_curve.h"

namespace velmora {

namespace {
constexpr uint32_t kColourPlanes = 3;
constexpr uint32_t kNormalisedLight = 1;
// The lattice order of common 3D LUT files: red index fastest.
constexpr uint32_t kLatticeOrder = QUINTAR_ORDER_RED_FASTEST;
// Linear BT.2020 to linear Display P3, in the core module's codes.
constexpr uint32_t kGamutBt2020ToP3 = QUINTAR_CONV_BT2020_TO_P3D65;

// The enhanced picture's rows (the same for R, G and B) span the whole PQ
// range: its curve rolls light off up to 10000 cd/m2, and metadata that
// understates the light would otherwise leave everything above its top to
// one cell, where the interpolation turns hues and lifts shadows. The
// accuracy design gives the enhanced grid, placed for the display's peak;
// the custom design its own rows up to the range's end.
void design_enhanced_grid(const FrameModules& modules, GridDesign design, float display_peak, uint32_t n,
                          unsigned int grid[][kMaxGridSize]) {
  const uint32_t count = n < kMaxGridSize ? n : kMaxGridSize;
  if (design == GridDesign::accurate) {
    design_enhanced_grid_rows(grid, count, display_peak);
    return;
  }
  design_custom_grid_rows(modules.forward_pq, grid, static_cast<unsigned char>(count), 1.0f, 1.0f, 1.0f, 1.0f);
}
}  // namespace

FramePlan plan_frame(const FrameModules& modules, const TMParams_perCase& params,
                     const HDR10PlusParsedMetaData& record, PictureMode mode) {
  FramePlan plan{};
  plan.mode = mode;
  plan.display_peak = params.max_luminance;
  if (mode == PictureMode::enhanced) {
    plan.statistics = trusted_statistics_of(record);
    plan.scene_peak = maxscl_to_normalised(plan.statistics.scene_peak);
  } else {
    plan.scene_peak = scene_peak_of(record);
  }
  const float display_peak = cd_m2_to_normalised(params.max_luminance);
  plan.peak = display_peak > plan.scene_peak ? display_peak : plan.scene_peak;
  modules.adjusted_curve_params(&record, &plan.curve, params.max_luminance, normalised_to_cd_m2(plan.scene_peak));
  plan.top = plan.peak;
  if (mode == PictureMode::enhanced) {
    const float top = plan.statistics.highlight_top != 0 ? maxscl_to_normalised(plan.statistics.highlight_top)
                                                         : estimated_top(modules, plan.statistics);
    if (top > plan.top) plan.top = top;
    // The shoulder reads where the frame's light ends, under the peak too.
    plan.enhanced = plan_enhanced_steps(modules, params, plan.curve, plan.peak, top);
  }
  return plan;
}

void design_frame_grid(const FrameModules& modules, GridDesign design, const FramePlan& plan,
                       const HDR10PlusParsedMetaData& record, uint32_t n, unsigned int grid[][kMaxGridSize]) {
  if (plan.mode == PictureMode::enhanced) {
    design_enhanced_grid(modules, design, plan.display_peak, n, grid);
    return;
  }
  design_custom_grid_rows(modules.forward_pq, grid, static_cast<unsigned char>(n), plan.peak,
                     maxscl_to_normalised(record.maxscl[0][0]),
                     maxscl_to_normalised(record.maxscl[0][1]),
                     maxscl_to_normalised(record.maxscl[0][2]));
  if (design == GridDesign::accurate) design_accurate_grid(grid, n);
}

void design_frame_evaluation_rows(GridDesign design, const FramePlan& plan, const unsigned int rows[][kMaxGridSize],
                                  uint32_t n, unsigned int evaluation[][kMaxGridSize]) {
  const uint32_t count = n < kMaxGridSize ? n : kMaxGridSize;
  for (uint32_t c = 0; c < kColourPlanes; ++c)
    for (uint32_t i = 0; i < count; ++i) evaluation[c][i] = rows[c][i];
  if (plan.mode != PictureMode::enhanced || design != GridDesign::accurate) return;
  // Only the designed rows have their evaluation rows; any other grid (a
  // uniform one to compare against) is taken at its own codes.
  unsigned int designed[kColourPlanes][kMaxGridSize] = {};
  design_enhanced_grid_rows(designed, count, plan.display_peak);
  for (uint32_t c = 0; c < kColourPlanes; ++c)
    for (uint32_t i = 0; i < count; ++i)
      if (rows[c][i] != designed[c][i]) return;
  design_enhanced_evaluation_rows(evaluation, count, plan.display_peak);
}

void fill_frame_lattice(const FrameModules& modules, const unsigned int rows[][kMaxGridSize], uint32_t n,
                        float** planes) {
  modules.generate_lattice(rows, planes, n, kLatticeOrder);
}

void apply_frame_steps(const FrameModules& modules, const TMParams_perCase& params, const FramePlan& plan,
                       float** planes, uint32_t count, float* max_rgb, float* curve_out) {
  if (plan.mode == PictureMode::enhanced) {
    apply_enhanced_steps(modules, params, plan.curve, plan.peak, plan.enhanced, planes, count, max_rgb, curve_out);
    return;
  }
  modules.linearise(planes, count, kColourPlanes, kLargestGridCode, kNormalisedLight);
  hard_clip_dumb(planes, plan.peak, count);
  modules.convert_gamut(planes, kGamutBt2020ToP3, count);
  rgb_scale_with_clipping(planes, 1.0f / plan.peak, count);
  adaptive_luminance_mix(count, planes, nullptr, max_rgb);
  nth_order_tone_mapping_curve(&params, count, &plan.curve, max_rgb, curve_out);
  apply_tone_mapping_output_input_ratio(&params, count, max_rgb, curve_out, planes);
}

void apply_frame_steps_to_lattice(const FrameModules& modules, const TMParams_perCase& params, const FramePlan& plan,
                                  const unsigned int rows[][kMaxGridSize], uint32_t n, float** planes, float* max_rgb,
                                  float* curve_out) {
  if (plan.mode == PictureMode::enhanced) {
    apply_enhanced_steps_to_lattice(modules, params, plan.curve, plan.peak, plan.enhanced, rows, n, planes, max_rgb,
                                    curve_out);
    return;
  }
  fill_frame_lattice(modules, rows, n, planes);
  apply_frame_steps(modules, params, plan, planes, n * n * n, max_rgb, curve_out);
}

}  // namespace velmora
