// The library's tone-curve dump for one frame, written where the user asks.
#ifndef VELMORA_TOOLS_HOST_CURVE_DUMP_H
#define VELMORA_TOOLS_HOST_CURVE_DUMP_H

#include <string>

#include "host/lut_generation.h"
#include "velmora/parsed_metadata.h"

namespace velmora_cli {

// The name the library gives its dump, in its working directory.
constexpr const char* kCurveDumpName = "tmp_tonemap_dump_0000.txt";

// Plans the frame as the entry does (the OOTF module's curve) and has
// debug_dump_to_file_tone_mapping_curve() write it, from inside `directory`
// (the library writes to its working directory), with the input scale the
// LUT applies (1 / its normalising peak). Returns the dump's path. Throws
// CommandError when the module is missing or the dump was not written.
std::string write_curve_dump(const HDR10PlusParsedMetaData& record, const Lut& lut, const std::string& directory);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_HOST_CURVE_DUMP_H
