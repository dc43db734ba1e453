// One frame's LUT, built by the library's main entry as a host builds it.
#ifndef VELMORA_TOOLS_HOST_LUT_GENERATION_H
#define VELMORA_TOOLS_HOST_LUT_GENERATION_H

#include <cstdint>
#include <string>
#include <vector>

#include "host/display.h"
#include "pipeline/frame_plan.h"
#include "velmora/host_records.h"

namespace velmora_cli {

struct Lut {
  Display display;
  DynamicGrid grid;
  std::vector<float> planes[3];  // R, G, B; N^3 values each
};

// Why the library's entry refused a frame with `status` (non-zero): its
// modules are not usable, or the payload ends early (as its decoder says).
std::string library_refusal(int32_t status);

// Calls tone_mapping_core_HDR10Plus() with a block holding `payload` (at
// most 1025 bytes). Throws CommandError with the status when the entry
// refuses. When the display asks for another grid design or picture mode
// than the library's, the grid is designed again and the lattice taken
// through the per-point steps, which is what the entry computes in that
// mode on that grid.
Lut generate_lut(const std::vector<uint8_t>& payload, const Display& display);

// Fills `lut`'s N^3 lattice points from its grid (point r + N g + N^2 b at
// codes R[r], G[g], B[b]) and takes them through the per-point steps of
// the frame `plan` was made for: the LUT the entry computes on that grid.
void take_lattice_through_steps(const TMParams_perCase& params, const velmora::FramePlan& plan, Lut* lut);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_HOST_LUT_GENERATION_H
