// The library's main entry and its start-up.
#include "velmora/velmora.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "platform/grid_design_property.h"
#include "platform/picture_mode_property.h"
#include "platform/logging.h"
#include "bindings/bound_frame_modules.h"
#include "bindings/module_bindings.h"
#include "pipeline/frame_plan.h"
#include "pipeline/grid_rows.h"
#include "velmora/custom_grid.h"
#include "velmora/luminance_units.h"
#include "velmora/metadata.h"
#include "velmora/parsed_metadata.h"
#include "velmora/quintar.h"
#include "velmora/status.h"

namespace velmora {

// Start-up runs in definition order: the log level is 1 from constant
// initialisation, then the property is read, then the module binding object
// is constructed. The runtime registers its destruction with this library's
// exit handlers, so it runs at unload.
int32_t g_log_level = 1;

namespace {
struct LogLevelAtLoad {
  LogLevelAtLoad() { g_log_level = read_log_level_property(); }
} const log_level_at_load;

// The picture mode, read once after the log level so that its line is
// written at level 2. A value other than "0" or "1" is refused at every
// level, and the standard picture stays.
PictureMode choose_picture_mode() {
  const PictureModeSetting s = read_picture_mode_property();
  if (s.malformed)
    VLOG_ERROR("choose_picture_mode", "vendor.display.hdrmode \"%s\" is neither 0 nor 1: standard picture", s.text);
  VLOG_INFO("choose_picture_mode", "picture mode %s", picture_mode_name(s.mode));
  return s.mode;
}
const PictureMode g_picture_mode = choose_picture_mode();

// The grid design, read after the picture mode: the enhanced picture's
// default is the accuracy grid, which the property still overrides. A
// value other than "0" or "1" is refused at every level, and the mode's
// default stays.
GridDesign choose_grid_design() {
  const GridDesignSetting s = read_grid_design_property();
  const GridDesign design = grid_design_for(s, g_picture_mode);
  if (s.malformed)
    VLOG_ERROR("choose_grid_design", "vendor.display.hdrgrid \"%s\" is neither 0 nor 1: %s grid", s.text,
               grid_design_name(design));
  VLOG_INFO("choose_grid_design", "LUT grid design %s", grid_design_name(design));
  return design;
}
const GridDesign g_grid_design = choose_grid_design();

// The enhanced picture's reading of contradictory statistics, one line
// each, at level 2.
void log_statistics_findings(const TrustedStatistics& t) {
  if (t.findings & kFallingPercentile)
    VLOG_INFO("log_statistics_findings", "percentile %u%% (%u) below a lower one: raised to %u",
              static_cast<unsigned>(t.falling_percentage), t.falling_value, t.raised_to);
  if (t.findings & kMaxsclBelowAverage)
    VLOG_INFO("log_statistics_findings", "maxSCL %u below the average maxRGB %u: maxSCL not used", t.maxscl,
              t.average);
  if (t.findings & kMaxsclBelowPercentile)
    VLOG_INFO("log_statistics_findings", "maxSCL %u below a percentile: maxSCL not used", t.maxscl);
  if (t.findings & kAverageAbovePercentile99)
    VLOG_INFO("log_statistics_findings", "average maxRGB %u above the 99th percentile %u: scene peak %u", t.average,
              t.percentile99, t.scene_peak);
}
}  // namespace

Hdr10 g_hdr10;

namespace {

constexpr uint16_t kMaxPayload = sizeof(DynamicMetadataBlock::payload);

// A display that the curve and the ratio step can divide by, and records
// that fit what the host's buffers hold. The peak must also stay a normal
// float on the normalised scale: the LUT is divided by it (1 / peak), which
// for a black scene and a peak below about 1.2e-34 cd/m2 is infinite and
// turns the black lattice point into NaN.
bool arguments_usable(const TMParams_perCase* params, const FrameColorMetadata* meta,
                      const LutPlanes* planes, const DynamicGrid* grid) {
  if (params == nullptr || meta == nullptr || planes == nullptr || grid == nullptr) return false;
  if (!g_hdr10.valid) return false;
  const float max = params->max_luminance;
  const float min = params->min_luminance;
  if (!std::isfinite(max) || !(max > 0.0f)) return false;
  if (!(cd_m2_to_normalised(max) >= std::numeric_limits<float>::min())) return false;
  if (!std::isfinite(min) || min < 0.0f || !(min < max)) return false;
  if (params->grid_size > kMaxGridSize) return false;
  return meta->dynamic_metadata.length <= kMaxPayload;
}

}  // namespace
}  // namespace velmora

extern "C" int32_t tone_mapping_core_HDR10Plus(const TMParams_perCase* params,
                                               const FrameColorMetadata* meta, LutPlanes* planes,
                                               DynamicGrid* grid) {
  using namespace velmora;
  if (!arguments_usable(params, meta, planes, grid)) {
    VLOG_ERROR("tone_mapping_core_HDR10Plus", "invalid params");
    return kInvalidArgument;
  }
  const uint32_t n = params->grid_size;
  const uint32_t m = n * n * n;

  HDR10PlusParsedMetaData record;
  std::memset(&record, 0, sizeof record);
  const DynamicMetadataBlock& block = meta->dynamic_metadata;
  const int32_t status = decode_user_data_registered_itu_t_t35(block.payload, block.length, &record);
  if (status != 0) return status;

  // The curve's inputs and outputs, taken once for the whole frame.
  std::unique_ptr<float[]> work;
  if (m > 0) {
    work.reset(new (std::nothrow) float[2 * static_cast<size_t>(m)]);
    if (!work) return kOutOfMemory;
  }
  float* const max_rgb = work.get();
  float* const curve_out = m > 0 ? work.get() + m : nullptr;

  const FrameModules modules = bound_frame_modules();
  const FramePlan plan = plan_frame(modules, *params, record, g_picture_mode);
  if (plan.statistics.findings != 0) log_statistics_findings(plan.statistics);

  unsigned int lattice_grid[3][kMaxGridSize] = {};
  design_frame_grid(modules, g_grid_design, plan, record, n, lattice_grid);
  float** const lut = planes->plane;
  // The enhanced picture fills the lattice as it takes it through its
  // steps; the standard one in the order of every earlier release.
  const bool standard = plan.mode == PictureMode::standard;
  if (standard) fill_frame_lattice(modules, lattice_grid, n, lut);

  grid->enable = 1;
  grid->bit_depth = 12;
  grid_rows_to_dynamic(lattice_grid, n, grid);

  if (standard) {
    apply_frame_steps(modules, *params, plan, lut, m, max_rgb, curve_out);
  } else {
    unsigned int evaluation[3][kMaxGridSize] = {};
    design_frame_evaluation_rows(g_grid_design, plan, lattice_grid, n, evaluation);
    apply_frame_steps_to_lattice(modules, *params, plan, evaluation, n, lut, max_rgb, curve_out);
  }
  return 0;
}
