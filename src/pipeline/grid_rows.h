// A LUT grid as the grid designers write it (three rows, R, G and B, of N
// codes each) and as the host's record carries it (N entries of R, G, B).
#ifndef VELMORA_SRC_PIPELINE_GRID_ROWS_H
#define VELMORA_SRC_PIPELINE_GRID_ROWS_H

#include <cstdint>

#include "velmora/grid_limit.h"
#include "velmora/host_records.h"

namespace velmora {

using GridRows = unsigned int[3][kMaxGridSize];

// The first n codes of each row into `grid`'s points; the rest untouched.
inline void grid_rows_to_dynamic(const unsigned int rows[][kMaxGridSize], uint32_t n, DynamicGrid* grid) {
  for (uint32_t i = 0; i < n && i < kMaxGridSize; ++i)
    for (int c = 0; c < 3; ++c) grid->points[i][c] = rows[c][i];
}

// The first n points of `grid` into the rows; the rest untouched.
inline void dynamic_to_grid_rows(const DynamicGrid& grid, uint32_t n, unsigned int rows[][kMaxGridSize]) {
  for (uint32_t i = 0; i < n && i < kMaxGridSize; ++i)
    for (int c = 0; c < 3; ++c) rows[c][i] = grid.points[i][c];
}

}  // namespace velmora

#endif  // VELMORA_SRC_PIPELINE_GRID_ROWS_H
