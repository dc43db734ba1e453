// One frame's LUT, built by the library's main entry as a host builds it.
#ifndef VELMORA_TOOLS_HOST_LUT_GENERATION_H
#define VELMORA_TOOLS_HOST_LUT_GENERATION_H

#include <cstdint>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "modules/grid_design_property.h"
#include "pipeline/frame_plan.h"
#include "velmora/host_records.h"

namespace velmora_cli {

// The grid design the library's entry uses in this process: what
// "vendor.display.hdrgrid" says.
velmora::GridDesign library_grid_design();

struct Display {
  float peak = 1000.0f;   // max_luminance, cd/m2
  float black = 0.05f;    // min_luminance, cd/m2
  uint8_t grid_size = 17; // LUT points per axis
  velmora::GridDesign grid_design = library_grid_design();
};

// The display's options of every command that builds LUTs: --peak
// (required), --black and --grid, and --grid-design (see below).
struct DisplayOptions {
  float peak = 0.0f;   // cd/m2
  float black = 0.0f;  // cd/m2
  unsigned grid = 17;  // LUT points per axis
  velmora::GridDesign grid_design = library_grid_design();
  // The display they describe; check_display() tells whether it is usable.
  Display display() const { return Display{peak, black, static_cast<uint8_t>(grid), grid_design}; }
};
void add_display_options(CLI::App& sub, DisplayOptions& options);

// --grid-design custom|accurate into `design`, whose value is the default.
void add_grid_design_option(CLI::App& sub, velmora::GridDesign& design);

struct Lut {
  Display display;
  DynamicGrid grid;
  std::vector<float> planes[3];  // R, G, B; N^3 values each
};

// Throws CommandError, naming --peak or --black, for a display the library
// refuses or that no real display is: peak above 0 and at most 10000 cd/m2,
// black at least 0 and below the peak.
void check_display(const Display& display);

TMParams_perCase host_params(const Display& display);

// Calls tone_mapping_core_HDR10Plus() with a block holding `payload` (at
// most 1025 bytes). Throws CommandError with the status when the entry
// refuses. When the display asks for another grid design than the
// library's, the grid is designed again and the lattice taken through the
// per-point steps, which is what the entry computes on that grid.
Lut generate_lut(const std::vector<uint8_t>& payload, const Display& display);

// Fills `lut`'s N^3 lattice points from its grid (point r + N g + N^2 b at
// codes R[r], G[g], B[b]) and takes them through the per-point steps of
// the frame `plan` was made for: the LUT the entry computes on that grid.
void take_lattice_through_steps(const TMParams_perCase& params, const velmora::FramePlan& plan, Lut* lut);

// The LUT as text: a comment header, the grid size and bit depth, the R,
// G and B grid codes, then the N^3 lattice points "R G B", red fastest
// (point r + N*g + N*N*b), each value printed so that it reads back to the
// same float.
std::string lut_text(const Lut& lut, const std::string& description);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_HOST_LUT_GENERATION_H
