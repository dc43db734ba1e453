// The decoded record's fields, by their names, as JSON or as a table.
#ifndef VELMORA_TOOLS_MEDIA_RECORD_OUTPUT_H
#define VELMORA_TOOLS_MEDIA_RECORD_OUTPUT_H

#include <nlohmann/json.hpp>
#include <ostream>

#include "velmora/parsed_metadata.h"

namespace velmora_cli {

// Every field of the record under its own name: per-window arrays with all
// three slots, lists with all 15 entries per window, and the two
// peak-luminance matrices as the rows x columns they announce (within the
// record's 25 x 25), so a matrix that is absent is [].
nlohmann::ordered_json record_to_json(const HDR10PlusParsedMetaData& record);

// The fields the payload carried, one per line: header codes, then for
// each window in use its geometry (windows 1 and 2), statistics and curve,
// with lists cut to their counts and the matrices when flagged.
void write_record_table(std::ostream& out, const HDR10PlusParsedMetaData& record);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_MEDIA_RECORD_OUTPUT_H
