// The library's LUT in files other tools load: the Resolve .cube layout (a
// per-channel 1D shaper onto the grid, then the N^3 table), the Academy/ASC
// Common LUT Format written by OpenColorIO, and a uniform .cube resampled
// from the LUT for tools that read no shaper.
#ifndef VELMORA_TOOLS_RENDER_LUT_FILES_H
#define VELMORA_TOOLS_RENDER_LUT_FILES_H

#include <string>
#include <vector>

#include "host/lut_generation.h"
#include "render/display_encoding.h"

namespace velmora_cli {

// A LUT file format: its name for --format, its file extension, and the
// file's content for a LUT and the description its header carries.
struct LutFormat {
  const char* name;       // "text", "cube", "clf"
  const char* extension;  // ".txt", ".cube", ".clf"
  std::string (*write)(const Lut& lut, const std::string& description);
};

// The format of that name; null for none.
const LutFormat* lut_format_named(const std::string& name);
// "text", "cube", "clf".
const std::vector<std::string>& lut_format_names();
// From the output's extension (.cube, .clf), any other the text format.
const LutFormat& lut_format_of(const std::string& path);
// The .cube format (what a uniform table is written as).
const LutFormat& cube_lut_format();

// The LUT as text: a comment header, the grid size and bit depth, the R,
// G and B grid codes, then the N^3 lattice points "R G B", red fastest
// (point r + N*g + N*N*b), each value printed so that it reads back to the
// same float.
std::string lut_text(const Lut& lut, const std::string& description);

// Entries of the shaper: one per whole 12-bit code.
constexpr unsigned kShaperEntries = 4096;

// Where a code (0..4095) lies on the grid of one axis, as a fraction of the
// grid (0 at its first point, 1 at its last): the cell holding it and the
// code's share of that cell, as the LUT's lookup places it. Codes beyond
// the grid's ends land on them.
float grid_position(const DynamicGrid& grid, unsigned grid_size, int axis, int code);

// The LUT with every lattice value encoded as render encodes pixels (the
// signal 0..1); linear leaves the library's values as they are.
Lut encoded_lut(const Lut& lut, Encoding encoding);

// Input of each file: the 12-bit code over 4095 per channel (0..1); output:
// the lattice values as given.
std::string lut_resolve_cube(const Lut& lut, const std::string& description);
std::string lut_clf(const Lut& lut, const std::string& description);

// A K^3 .cube on the uniform grid code = 4095 * i / (K - 1), each point the
// LUT's own interpolated value there, then encoded (as render encodes
// pixels after the lookup; linear as it is).
std::string lut_uniform_cube(const Lut& lut, unsigned k, Encoding encoding, const std::string& description);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_RENDER_LUT_FILES_H
