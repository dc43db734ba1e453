// The exported custom grid designer: the frame plan's, with the forward PQ
// of the core module the library bound at load.
#include "velmora/custom_grid.h"

#include "bindings/module_bindings.h"
#include "pipeline/custom_grid_design.h"

void design_custom_grid(unsigned int grid[][velmora::kMaxGridSize], unsigned char n, float peak,
                        float r, float g, float b) {
  velmora::design_custom_grid_rows(velmora::g_hdr10.st2084_forward_tf, grid, n, peak, r, g, b);
}
