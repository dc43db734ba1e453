// A frame's plan and its per-point steps: what the entry does to every
// lattice point of the LUT, in one place, so that a caller driving the same
// steps over other points (a picture's pixels) gets the entry's arithmetic.
// Internal: built into the library and, from the same source, into the
// tool; never exported.
#ifndef VELMORA_SRC_PIPELINE_FRAME_PLAN_H
#define VELMORA_SRC_PIPELINE_FRAME_PLAN_H

#include <cstdint>

#include "pipeline/enhanced_steps.h"
#include "pipeline/trusted_statistics.h"
#include "platform/grid_design_property.h"
#include "platform/picture_mode_property.h"
#include "velmora/curve_params.h"
#include "velmora/grid_limit.h"
#include "velmora/host_records.h"
#include "velmora/parsed_metadata.h"
#include "velmora/quintar.h"
#include "velmora/velmoraootf.h"

namespace velmora {

// The run-time modules' operations that a frame needs, as bound by the
// caller (the library binds them at load; the tool loads the same modules).
struct FrameModules {
  decltype(&::st2084_inverse_tf_plus) linearise;    // PQ codes to linear light
  decltype(&::st2084_forward_tf) forward_pq;        // linear light to PQ codes (the grid's top)
  decltype(&::input_gen) generate_lattice;          // grid rows to the N^3 lattice points
  decltype(&::rgb2rgb_conv) convert_gamut;          // BT.2020 to Display P3
  decltype(&::rgb2y) luminance;                     // BT.2020 relative luminance (enhanced plan)
  decltype(&::get_adjusted_curve_params) adjusted_curve_params;  // the OOTF module's curve
};

// What the entry derives once per frame.
struct FramePlan {
  PictureMode mode;
  // The scene peak from window 0: linear light, 1.0 = 10000 cd/m2, 0 to 1.
  // In the enhanced picture, from the statistics as trusted_statistics_of()
  // reads them.
  float scene_peak;
  // The larger of the display's peak and the scene peak, same unit: the
  // level points are clipped at and normalised by, and the grid's top.
  float peak;
  // The OOTF module's curve for the display's peak and the scene peak.
  HDR10PlusCurveParams curve;
  // The enhanced picture only: how the statistics were read, the
  // brightest light the grid covers (same unit as scene_peak, at least
  // peak) and the highlights' roll-off.
  TrustedStatistics statistics;
  float top;
  EnhancedPlan enhanced;
  // The display's peak as given, cd/m2 (the enhanced grid follows it).
  float display_peak;
};

// The OOTF module's arguments and the normalising peak for one frame on
// the display of `params` (a display the entry accepts: finite peak > 0).
FramePlan plan_frame(const FrameModules& modules, const TMParams_perCase& params,
                     const HDR10PlusParsedMetaData& record, PictureMode mode = PictureMode::standard);

// The frame's LUT grid of `design`, N = n points per channel, into the
// three rows of `grid` (R, G, B; entries from n on untouched): the custom
// grid up to the PQ code of the plan's peak, or the accuracy grid over it.
// In the enhanced picture the rows span the plan's top instead, and from 4
// points on their last point is the PQ range's end, so that no light the
// display is given meets a per-channel clamp at the grid's top.
void design_frame_grid(const FrameModules& modules, GridDesign design, const FramePlan& plan, const HDR10PlusParsedMetaData& record,
                       uint32_t n, unsigned int grid[][kMaxGridSize]);

// Where the per-point steps are taken for the lattice of the frame's grid
// `rows` (from design_frame_grid() with the same design and plan), into
// `evaluation`: the rows themselves, but for the enhanced picture's
// accuracy grid, whose point under the top is taken higher up the top
// cell at large peaks, so that the display's interpolation across that
// cell does not lie under the steps (pipeline/accurate_grid.h); rows that
// are not that design's are taken at their own codes. The display is
// given `rows`; the lattice's values are taken at `evaluation`.
void design_frame_evaluation_rows(GridDesign design, const FramePlan& plan, const unsigned int rows[][kMaxGridSize],
                                  uint32_t n, unsigned int evaluation[][kMaxGridSize]);

// The N^3 lattice points of the grid `rows` into `planes` (R, G, B; N^3
// floats each), red index fastest: point r + N g + N^2 b at codes
// (rows[0][r], rows[1][g], rows[2][b]).
void fill_frame_lattice(const FrameModules& modules, const unsigned int rows[][kMaxGridSize], uint32_t n,
                        float** planes);

// The per-point steps, in place over `count` points of `planes` (R, G, B):
// PQ codes on the 12-bit scale (0 to 4095) in, display values out (linear
// Display P3, 1.0 at the display's peak). Standard picture: linearise, clip
// at the peak, BT.2020 to Display P3, normalise by the peak, maxRGB, tone
// curve, and the curve's ratio applied to the triple. Enhanced picture:
// pipeline/enhanced_steps.h. max_rgb and curve_out: `count` floats each of
// scratch.
void apply_frame_steps(const FrameModules& modules, const TMParams_perCase& params, const FramePlan& plan,
                       float** planes, uint32_t count, float* max_rgb, float* curve_out);

// The lattice of grid `rows` (N per channel) filled and taken through the
// per-point steps: fill_frame_lattice() then apply_frame_steps(), to the
// bit; the enhanced picture linearises and converts each channel's codes
// once instead of at every point. max_rgb and curve_out: N^3 floats each.
void apply_frame_steps_to_lattice(const FrameModules& modules, const TMParams_perCase& params, const FramePlan& plan,
                                  const unsigned int rows[][kMaxGridSize], uint32_t n, float** planes, float* max_rgb,
                                  float* curve_out);

}  // namespace velmora

#endif  // VELMORA_SRC_PIPELINE_FRAME_PLAN_H
