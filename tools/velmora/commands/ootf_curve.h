// The OOTF module's curve parameters for a frame, asked for as the
// library's entry asks.
#ifndef VELMORA_TOOLS_COMMANDS_OOTF_CURVE_H
#define VELMORA_TOOLS_COMMANDS_OOTF_CURVE_H

#include "velmora/curve_params.h"
#include "velmora/parsed_metadata.h"

namespace velmora_cli {

// Calls get_adjusted_curve_params() of libvelmoraootf.so (the module the
// library has bound). False when the module or the operation is missing.
// Built without type information, like the SharedModule it holds; so it
// throws nothing and defines no class.
bool ootf_curve_params(const HDR10PlusParsedMetaData& record, HDR10PlusCurveParams* curve, float display_peak_cd_m2,
                       float scene_peak_cd_m2);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_COMMANDS_OOTF_CURVE_H
