// The accuracy grid: the LUT's points per channel placed for the error of
// the display's interpolation between them, from the custom grid of the
// same frame. Internal: built into the library and, from the same source,
// into the tool; never exported.
#ifndef VELMORA_SRC_PIPELINE_ACCURATE_GRID_H
#define VELMORA_SRC_PIPELINE_ACCURATE_GRID_H

#include "velmora/grid_limit.h"

namespace velmora {

// Replaces entries 0..n-1 of each row of `grid`, which hold the custom grid
// of design_custom_grid(), by the accuracy grid: n codes from 0 to the same
// last code, strictly increasing. Rows whose last code is below n - 1
// cannot hold n distinct codes and keep the custom grid; n below 3 leaves
// nothing to place. n: 0..17 (larger values are cut to 17).
void design_accurate_grid(unsigned int grid[][kMaxGridSize], unsigned n);

// n codes per row from 0 to `top` (at least n - 1), strictly increasing,
// with steps that grow toward the top by a constant ratio (the enhanced
// picture's rows over the whole PQ range). n: 1..17 (larger values are cut
// to 17).
void design_rising_grid(unsigned int grid[][kMaxGridSize], unsigned n, unsigned int top);

}  // namespace velmora

#endif  // VELMORA_SRC_PIPELINE_ACCURATE_GRID_H
