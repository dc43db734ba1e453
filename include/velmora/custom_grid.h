// Non-uniform per-channel LUT grid on the 12-bit PQ code scale.
#ifndef VELMORA_CUSTOM_GRID_H
#define VELMORA_CUSTOM_GRID_H

#include "velmora/export.h"
#include "velmora/grid_limit.h"

// Fills entries 0..n-1 of the three rows of `grid` (R, G, B; all equal) with
// codes from 0 up to the PQ code of `peak`, steps shrinking by 0.9 towards
// the top, at least 16 apart, at most 4095. `peak`, `r`, `g`, `b`: linear
// light, 1.0 = 10000 cd/m2. n: 0..17 (larger values are cut to 17).
// Uses the core module; only valid while the library's modules are bound.
VELMORA_API void design_custom_grid(unsigned int grid[][velmora::kMaxGridSize], unsigned char n,
                                    float peak, float r, float g, float b);

#endif  // VELMORA_CUSTOM_GRID_H
