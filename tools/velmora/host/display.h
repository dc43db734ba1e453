// The display a LUT is built for, as every subcommand takes it and checks it.
#ifndef VELMORA_TOOLS_HOST_DISPLAY_H
#define VELMORA_TOOLS_HOST_DISPLAY_H

#include <cstdint>
#include <string>

#include <CLI/CLI.hpp>

#include "platform/grid_design_property.h"
#include "platform/picture_mode_property.h"
#include "velmora/host_records.h"
#include "velmora/luminance_units.h"

namespace velmora_cli {

// The picture mode the library's entry uses in this process: what
// "vendor.display.hdrmode" says.
velmora::PictureMode library_picture_mode();

// The grid design the library's entry uses in this process: what
// "vendor.display.hdrgrid" says, or the library's picture mode's own.
velmora::GridDesign library_grid_design();

// The grid design a LUT of `mode` gets when none is asked for: what
// "vendor.display.hdrgrid" says, or the mode's own.
velmora::GridDesign default_grid_design(velmora::PictureMode mode);

// The picture modes by the names the command line and the captions use
// ("standard", "enhanced"). Throws CommandError for another name.
velmora::PictureMode picture_mode_named(const std::string& name);

// The grid designs by the names the command line and the captions use
// ("custom", "accurate"). Throws CommandError for another name.
velmora::GridDesign grid_design_named(const std::string& name);

struct Display {
  float peak = 0.0f;          // max_luminance, cd/m2: 1 to 10000 (check_display)
  float black = 0.0f;         // min_luminance, cd/m2: at least 0, below the peak
  unsigned grid_size = 17;    // LUT points per axis, 2 to 17
  velmora::GridDesign grid_design = library_grid_design();
  velmora::PictureMode mode = library_picture_mode();
  bool grid_design_given = false;  // --grid-design was on the command line
};

// The display peaks the tool takes, cd/m2: below 1 the tone curve has no
// room (and a tiny value's reciprocal overflows), above it PQ ends.
constexpr float kLowestPeak = 1.0f;
constexpr float kHighestPeak = velmora::kPqPeakCdM2;

// Throws CommandError, naming --peak or --black, for a display the library
// refuses or that no real display is: peak from kLowestPeak to
// kHighestPeak cd/m2, black at least 0 and below the peak.
void check_display(const Display& display);

// The display's options of every command that builds LUTs: --peak
// (required), --black, --grid, --grid-design and --mode. Without
// --grid-design the grid is the default of the mode chosen.
void add_display_options(CLI::App& sub, Display& display);

// The display in picture `mode`, on that mode's default grid unless
// --grid-design named one.
Display display_in_mode(const Display& display, velmora::PictureMode mode);

// --mode standard|enhanced into `mode`, whose value is the default.
CLI::Option* add_picture_mode_option(CLI::App& sub, velmora::PictureMode& mode);

// --grid-design custom|accurate into `design`, whose value is the default.
void add_grid_design_option(CLI::App& sub, velmora::GridDesign& design);

// The host's record for the display.
TMParams_perCase host_params(const Display& display);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_HOST_DISPLAY_H
