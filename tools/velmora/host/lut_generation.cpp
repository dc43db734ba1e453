/*
 * Builds one frame's LUT through the library's main entry and, when the display asks for another
 * grid design or picture mode, replaces its grid and lattice. The entry runs first in either case,
 * so its refusal is what reports a bad frame. redesign() writes the new grid into the Lut before
 * take_lattice_through_steps() reads it back to fill the planes.
 */
#include "host/lut_generation.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "support/command.h"
#include "host/frame_modules.h"
#include "host/host_block.h"
#include "pipeline/grid_rows.h"
#include "velmora/grid_limit.h"
#include "velmora/metadata.h"
#include "velmora/velmora.h"

namespace velmora_cli {

namespace {

// The frame's LUT of picture `mode` on the grid of `design`: the grid as
// the entry designs it, the lattice through the per-point steps.
void redesign(const std::vector<uint8_t>& payload, const TMParams_perCase& params, velmora::PictureMode mode,
              velmora::GridDesign design, Lut* lut) {
  HDR10PlusParsedMetaData record;
  std::memset(&record, 0, sizeof record);
  // The status is not looked at here, since generate_lut() comes this far only after the entry
  // accepted the same payload.
  decode_user_data_registered_itu_t_t35(payload.data(), static_cast<uint16_t>(payload.size()), &record);
  const velmora::FramePlan plan = velmora::plan_frame(frame_modules(), params, record, mode);
  const uint32_t n = params.grid_size;
  velmora::GridRows rows = {};
  velmora::design_frame_grid(frame_modules(), design, plan, record, n, rows);
  velmora::grid_rows_to_dynamic(rows, n, &lut->grid);
  take_lattice_through_steps(params, plan, lut);
}

}  // namespace

std::string library_refusal(int32_t status) {
  uint32_t major = 0, minor = 0;
  const std::string refused = "the library refused the frame (status " + std::to_string(status) + "): ";
  // Tells the two causes apart by asking for the revision: if that fails too, the modules are at
  // fault, otherwise the payload.
  if (get_revision_velmora(&major, &minor) != 0) return refused + "its run-time modules are not usable";
  return refused + "the payload ends before the metadata does";
}

Lut generate_lut(const std::vector<uint8_t>& payload, const Display& display) {
  Lut lut;
  lut.display = display;
  std::memset(&lut.grid, 0, sizeof lut.grid);
  const size_t n = display.grid_size;
  // The entry gets bare pointers, so the planes need their full size beforehand: a grid of 33
  // takes 35937 floats each.
  for (auto& plane : lut.planes) plane.assign(n * n * n, 0.0f);
  LutPlanes planes{{lut.planes[0].data(), lut.planes[1].data(), lut.planes[2].data()}};
  const TMParams_perCase params = host_params(display);
  const FrameColorMetadata meta = host_frame_metadata(payload);
  const int32_t status = tone_mapping_core_HDR10Plus(&params, &meta, &planes, &lut.grid);
  if (status != 0) throw CommandError(library_refusal(status));
  // When both match the library's own choices, the entry's result stands as it is.
  if (display.grid_design != library_grid_design() || display.mode != library_picture_mode())
    redesign(payload, params, display.mode, display.grid_design, &lut);
  return lut;
}

void take_lattice_through_steps(const TMParams_perCase& params, const velmora::FramePlan& plan, Lut* lut) {
  const size_t n = lut->display.grid_size;
  const size_t m = n * n * n;
  for (auto& plane : lut->planes) plane.resize(m);
  float* planes[3] = {lut->planes[0].data(), lut->planes[1].data(), lut->planes[2].data()};
  velmora::GridRows rows = {};
  velmora::dynamic_to_grid_rows(lut->grid, static_cast<uint32_t>(n), rows);
  velmora::GridRows evaluation = {};
  // The lattice is evaluated on rows derived from the grid for this design, while lut->grid itself
  // stays unchanged.
  velmora::design_frame_evaluation_rows(lut->display.grid_design, plan, rows, static_cast<uint32_t>(n), evaluation);
  // Working space for the steps, one value per lattice point, dropped on return.
  std::vector<float> max_rgb(m), curve_out(m);
  velmora::apply_frame_steps_to_lattice(frame_modules(), params, plan, evaluation, static_cast<uint32_t>(n), planes,
                                        max_rgb.data(), curve_out.data());
}

}  // namespace velmora_cli
