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

// The enhanced picture's rows for a display of peak `display_peak` cd/m2:
// n codes per row (the same for R, G and B) from 0 to 4095, strictly
// increasing, placed for the errors of the display's interpolation over
// the whole PQ range (pipeline/accurate_grid.cpp says where they are dense
// and why), continuous in the peak. n: 1..17 (larger values are cut to
// 17); one point is the range's end.
void design_enhanced_grid_rows(unsigned int grid[][kMaxGridSize], unsigned n, float display_peak);

// Where the enhanced picture's steps are taken for the lattice of those
// rows: the same codes but for the point under the top cell's, which is
// taken higher up its cell at large peaks (pipeline/accurate_grid.cpp
// says why), so that the display's interpolation across that cell does
// not lie under the steps. Same codes on every platform, continuous in the
// peak; each stays under the next row code.
void design_enhanced_evaluation_rows(unsigned int grid[][kMaxGridSize], unsigned n, float display_peak);

}  // namespace velmora

#endif  // VELMORA_SRC_PIPELINE_ACCURATE_GRID_H
