// Splits an Annex B byte stream (start-code delimited) into NAL units.
#ifndef VELMORA_TOOLS_MEDIA_ANNEXB_H
#define VELMORA_TOOLS_MEDIA_ANNEXB_H

#include <cstdint>
#include <vector>

#include "media/byte_view.h"

namespace velmora_media {

struct NalUnit {
  // Offset in the stream of the NAL unit's first byte (after its start code).
  uint64_t offset = 0;
  // The NAL unit with its header, emulation-prevention bytes still in.
  ByteView bytes;
};

// Every NAL unit of the stream, in stream order. A unit runs from the byte
// after a 00 00 01 start code to the next start code; the zero bytes before
// that start code (a four-byte start code, trailing_zero_8bits) are not part
// of it. Only a start code ends a unit: a run of zero bytes inside a unit,
// which well-formed streams never hold but real ones do, stays in it. Bytes
// before the first start code are skipped; empty units are dropped.
std::vector<NalUnit> split_annexb(ByteView stream);

// True when the stream begins, after at most a few zero bytes, with a start
// code.
bool starts_with_start_code(ByteView stream);

}  // namespace velmora_media

#endif  // VELMORA_TOOLS_MEDIA_ANNEXB_H
