// The SEI messages of an HEVC SEI NAL unit.
#ifndef VELMORA_TOOLS_MEDIA_HEVC_SEI_H
#define VELMORA_TOOLS_MEDIA_HEVC_SEI_H

#include <cstdint>
#include <vector>

#include "media/byte_view.h"

namespace velmora_media {

constexpr uint32_t kSeiUserDataRegisteredItuTT35 = 4;
constexpr uint32_t kSeiMasteringDisplayColourVolume = 137;
constexpr uint32_t kSeiContentLightLevelInfo = 144;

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

// Appends one sei_message() (type and size in their 0xFF-run coding,
// then the payload) to an SEI RBSP being built.
void append_sei_message(uint32_t payload_type, ByteView payload, std::vector<uint8_t>& rbsp);

// A whole SEI NAL unit of `nal_type` (prefix or suffix), layer 0 and
// `temporal_id`, holding the messages of `messages` (as append_sei_message
// writes them): the two-byte header, then the RBSP with its trailing bits,
// escaped.
std::vector<uint8_t> sei_nal_unit(unsigned nal_type, unsigned temporal_id, ByteView messages);
// The same, appended to `out`.
void append_sei_nal_unit(unsigned nal_type, unsigned temporal_id, ByteView messages, std::vector<uint8_t>& out);

}  // namespace velmora_media

#endif  // VELMORA_TOOLS_MEDIA_HEVC_SEI_H
