// The interpolation error of LUTs on candidate grids over every pixel of a
// real input: what `velmora lut-error` measures, for many grids at once
// (each frame's per-point steps are evaluated once for all of them).
#ifndef VELMORA_TOOLS_RENDER_GRID_ERROR_H
#define VELMORA_TOOLS_RENDER_GRID_ERROR_H

#include <functional>
#include <string>
#include <vector>

#include "render/delta_e_itp.h"
#include "render/frame_mapping.h"

namespace velmora_cli {

// A grid for a frame, given the frame's mapping with the library's LUT of
// the wanted size on the custom grid.
using GridChoice = std::function<DynamicGrid(const FrameMapping& custom)>;

struct GridCandidate {
  unsigned grid_size;
  GridChoice grid;
};

// The custom grid itself, and the accuracy grid designed over it.
DynamicGrid custom_grid_of(const FrameMapping& custom);
DynamicGrid accurate_grid_of(const FrameMapping& custom);

// ΔE_ITP (by the source's light level, as lut-error splits it) of each
// candidate's LUT, lattice through the per-point steps, against the steps
// themselves, over every pixel of every frame with metadata of the picture
// input `path`, for a display of `peak` and `black` cd/m2. `frame_stride`
// above 1 measures only every so many frames (0, stride, 2 stride, ...).
std::vector<LevelFigures> measure_grids(const std::string& path, float peak, float black,
                                        const std::vector<GridCandidate>& candidates, unsigned threads,
                                        size_t frame_stride = 1);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_RENDER_GRID_ERROR_H
