// The HDR10+ record of measured light, as generate writes it for a scene
// and sync for frames that have no counterpart in the metadata.
#ifndef VELMORA_TOOLS_RENDER_MEASURED_RECORD_H
#define VELMORA_TOOLS_RENDER_MEASURED_RECORD_H

#include <cstdint>

#include "render/light_statistics.h"
#include "velmora/parsed_metadata.h"

namespace velmora_cli {

// `measured_share`: the share of the picture measured, 0 to 100.
HDR10PlusParsedMetaData record_of(const LightStatistics& s, uint32_t measured_share);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_RENDER_MEASURED_RECORD_H
