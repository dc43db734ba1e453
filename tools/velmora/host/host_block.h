// The library's entries called the way a display host calls them.
#ifndef VELMORA_TOOLS_HOST_HOST_BLOCK_H
#define VELMORA_TOOLS_HOST_HOST_BLOCK_H

#include <cstdint>
#include <vector>

#include "velmora/host_records.h"

namespace velmora_cli {

// A host block holds at most this many payload bytes.
constexpr size_t kHostPayloadCapacity = sizeof(DynamicMetadataBlock::payload);

// A FrameColorMetadata whose block carries `payload` (at most
// kHostPayloadCapacity bytes: the caller checks).
FrameColorMetadata host_frame_metadata(const std::vector<uint8_t>& payload);

// validate_dynamic_metadata()'s verdict on the block for `payload`. The
// library also prints the verdict on standard output; that line is kept
// out of the tool's own output.
bool host_accepts(const std::vector<uint8_t>& payload);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_HOST_HOST_BLOCK_H
