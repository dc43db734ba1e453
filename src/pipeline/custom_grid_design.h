// The LUT's custom grid: per channel, codes on the 12-bit PQ scale from 0
// to the PQ code of the frame's peak, densest near the peak.
#ifndef VELMORA_SRC_PIPELINE_CUSTOM_GRID_DESIGN_H
#define VELMORA_SRC_PIPELINE_CUSTOM_GRID_DESIGN_H

#include "velmora/grid_limit.h"
#include "velmora/quintar.h"

namespace velmora {

using ForwardPqFn = decltype(&::st2084_forward_tf);

// design_custom_grid() (velmora/custom_grid.h) with the forward PQ given:
// `forward_pq` takes linear light (1.0 = 10000 cd/m2) to 12-bit codes.
void design_custom_grid_rows(ForwardPqFn forward_pq, unsigned int grid[][kMaxGridSize], unsigned char n, float peak,
                             float r, float g, float b);

}  // namespace velmora

#endif  // VELMORA_SRC_PIPELINE_CUSTOM_GRID_DESIGN_H
