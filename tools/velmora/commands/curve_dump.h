// The library's tone-curve dump for one frame, written where the user asks.
#ifndef VELMORA_TOOLS_COMMANDS_CURVE_DUMP_H
#define VELMORA_TOOLS_COMMANDS_CURVE_DUMP_H

#include <string>

#include "commands/lut_generation.h"
#include "velmora/curve_params.h"
#include "velmora/parsed_metadata.h"

namespace velmora_cli {

// The name the library gives its dump, in its working directory.
constexpr const char* kCurveDumpName = "tmp_tonemap_dump_0000.txt";

// The scene peak the library's entry derives from window 0 (linear light,
// 1.0 = 10000 cd/m2): the largest maxscl component, or the 99th percentile
// when one is listed, limited to that maximum and to 10000 cd/m2.
float scene_peak(const HDR10PlusParsedMetaData& record);

// A frame's tone curve for one display, as the library's entry builds it:
// the display's parameters, the OOTF module's curve for the frame's scene
// peak, and the input scale the LUT applies (1 / its normalising peak, the
// larger of the display's and the scene's peak, 1.0 = 10000 cd/m2).
struct FrameCurve {
  TMParams_perCase params;
  HDR10PlusCurveParams curve;
  float scene_peak;   // linear, 1.0 = 10000 cd/m2
  float input_scale;  // multiplies linear light (1.0 = 10000 cd/m2) before the curve
};

// Throws CommandError when the OOTF module is missing.
FrameCurve frame_curve(const HDR10PlusParsedMetaData& record, const Display& display);

// Asks the OOTF module for the frame's curve as the entry does and has
// debug_dump_to_file_tone_mapping_curve() write it, from inside `directory`
// (the library writes to its working directory), with the input scale the
// LUT applies (1 / its normalising peak). Returns the dump's path. Throws
// CommandError when the module is missing or the dump was not written.
std::string write_curve_dump(const HDR10PlusParsedMetaData& record, const Lut& lut, const std::string& directory);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_COMMANDS_CURVE_DUMP_H
