// HEVC as containers store it: length-prefixed NAL units in packets, and
// the parameter sets of the hvcC record in the codec private data.
#ifndef VELMORA_TOOLS_MEDIA_HEVC_PACKETS_H
#define VELMORA_TOOLS_MEDIA_HEVC_PACKETS_H

#include <cstddef>
#include <cstdint>

#include "media/hevc_access_units.h"

namespace velmora_media {

// The NAL units of one packet, each after a big-endian length field of
// `length_size` bytes, into `units` at offsets from `position`. A packet
// cut short or malformed is noted as damage (a ParseError when strict).
void add_length_prefixed(HevcAccessUnits& units, const uint8_t* data, size_t size, unsigned length_size,
                         uint64_t position);

// hvcC: the NAL length size, and its parameter-set arrays fed to `units`.
// Codec private data in Annex B form (or none) gives 0: Annex B packets.
// Throws ParseError.
unsigned read_hvcc(HevcAccessUnits& units, const uint8_t* data, size_t size);

}  // namespace velmora_media

#endif  // VELMORA_TOOLS_MEDIA_HEVC_PACKETS_H
