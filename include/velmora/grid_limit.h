// The largest LUT: points per axis of the lattice, the grid rows and the
// host's DynamicGrid.
#ifndef VELMORA_GRID_LIMIT_H
#define VELMORA_GRID_LIMIT_H

#include <cstdint>

namespace velmora {

// N, the LUT points per axis, is at most this; a grid row holds this many
// entries. Part of every record and signature that holds a grid row.
inline constexpr uint32_t kMaxGridSize = 17;

}  // namespace velmora

#endif  // VELMORA_GRID_LIMIT_H
