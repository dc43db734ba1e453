// A frame's pixels to display light: Y'CbCr to the grid's code scale, then
// through the frame's LUT, through the library's per-point steps, or through
// no tone mapping at all.
#ifndef VELMORA_TOOLS_RENDER_FRAME_MAPPING_H
#define VELMORA_TOOLS_RENDER_FRAME_MAPPING_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/lut_generation.h"
#include "pipeline/frame_plan.h"
#include "pipeline/trusted_statistics.h"
#include "render/lut_lookup.h"
#include "render/picture_source.h"
#include "velmora/parsed_metadata.h"

namespace velmora_cli {

// Everything a frame is mapped with: the library's LUT for its payload and
// display, and the entry's plan for the per-point steps.
struct FrameMapping {
  FrameMapping(const std::vector<uint8_t>& payload, const HDR10PlusParsedMetaData& record, const Display& display);

  TMParams_perCase params;
  Lut lut;
  LutLookup lookup;
  velmora::FramePlan plan;
  // The statistics as the enhanced picture reads them, in every mode.
  velmora::TrustedStatistics statistics;
};

enum class Mapping {
  lut,    // the frame's LUT, interpolated: what a display does
  exact,  // every pixel through the per-point steps, as the entry does a lattice point
  none,   // PQ decoded, Display P3, clipped at the display's peak: no tone mapping
};

// Row `y` of the picture, pixels [x0, x1), as interleaved R'G'B' positions
// on the grid's 12-bit code scale (BT.2020 non-constant-luminance matrix,
// the picture's range, chroma of the 2x2 block a pixel lies in).
void picture_codes(const Picture& picture, int y, int x0, int x1, float* rgb);

// In place over `count` interleaved code positions: to display light,
// linear Display P3 with 1.0 at the display's peak.
void map_codes(const FrameMapping& frame, Mapping mapping, float* rgb, size_t count);

// Rows [y0, y1), pixels [x0, x1) of the picture mapped into `light`, which
// holds the whole picture, 3 floats a pixel.
void map_rows(const Picture& picture, const FrameMapping& frame, Mapping mapping, int y0, int y1, int x0, int x1,
              float* light);

// A LUT of the frame's size on `grid`'s codes, its lattice points taken
// through the per-point steps. On the library's own grid it is the
// library's LUT.
Lut lut_through_steps(const FrameMapping& frame, const DynamicGrid& grid);

// The grid of the frame's LUT size whose codes are evenly spaced from 0
// to the same last code per channel as the library's (rounded to whole
// codes).
DynamicGrid uniform_grid(const Lut& lut);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_RENDER_FRAME_MAPPING_H
