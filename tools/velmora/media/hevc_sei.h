// The SEI messages of an HEVC SEI NAL unit.
#ifndef VELMORA_TOOLS_MEDIA_HEVC_SEI_H
#define VELMORA_TOOLS_MEDIA_HEVC_SEI_H

#include <cstdint>
#include <vector>

#include "media/byte_view.h"

namespace velmora_media {

constexpr uint32_t kSeiUserDataRegisteredItuTT35 = 4;

struct SeiMessage {
  uint32_t payload_type = 0;
  // Offset of the payload in the RBSP.
  size_t offset = 0;
  ByteView payload;
};

// Walks the sei_message()s of an SEI RBSP (NAL header removed, emulation
// prevention already undone) up to its rbsp_trailing_bits. Payload type and
// size are each coded as a run of 0xFF bytes, each adding 255, and a final
// byte. Throws ParseError, positioned as "SEI message N" (from 1), when a
// message's header or payload runs past the end of the RBSP.
std::vector<SeiMessage> parse_sei_messages(ByteView rbsp);

}  // namespace velmora_media

#endif  // VELMORA_TOOLS_MEDIA_HEVC_SEI_H
