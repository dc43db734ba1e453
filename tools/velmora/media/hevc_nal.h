// HEVC NAL unit headers and emulation-prevention removal.
#ifndef VELMORA_TOOLS_MEDIA_HEVC_NAL_H
#define VELMORA_TOOLS_MEDIA_HEVC_NAL_H

#include <cstdint>
#include <vector>

#include "media/byte_view.h"

namespace velmora_media {

namespace hevc_nal_type {
constexpr unsigned kRaslN = 8, kRaslR = 9;
constexpr unsigned kBlaWLp = 16, kIdrWRadl = 19, kIdrNLp = 20, kCra = 21, kIrapLast = 23;
constexpr unsigned kVps = 32, kSps = 33, kPps = 34, kAud = 35, kEos = 36, kEob = 37;
constexpr unsigned kPrefixSei = 39, kSuffixSei = 40;
}  // namespace hevc_nal_type

struct HevcNalHeader {
  unsigned type = 0;         // nal_unit_type, 0..63
  unsigned layer_id = 0;     // nuh_layer_id, 0..63
  unsigned temporal_id = 0;  // TemporalId = nuh_temporal_id_plus1 - 1
};

// Reads the two-byte header; false when the unit is shorter than two bytes,
// its forbidden bit is set or nuh_temporal_id_plus1 is 0.
bool parse_hevc_nal_header(ByteView nal, HevcNalHeader* header);

inline bool is_hevc_vcl(unsigned type) { return type < 32; }
inline bool is_hevc_irap(unsigned type) {
  return type >= hevc_nal_type::kBlaWLp && type <= hevc_nal_type::kIrapLast;
}

// The RBSP of `escaped`: every 0x03 that follows two zero bytes is removed,
// and the zero count starts afresh after it, so 00 00 03 00 00 03 gives
// 00 00 00 00.
std::vector<uint8_t> remove_emulation_prevention(ByteView escaped);

// The escaped form of `rbsp`: an 0x03 after every two zero bytes that a
// byte of 0x00 to 0x03 follows, so that no start code can appear inside a
// NAL unit.
std::vector<uint8_t> add_emulation_prevention(ByteView rbsp);
// The same, appended to `out`.
void append_escaped(ByteView rbsp, std::vector<uint8_t>& out);

// The same RBSP without copying when `escaped` holds no emulation
// prevention byte; otherwise written into `scratch`, whose storage is
// reused from call to call.
ByteView unescape(ByteView escaped, std::vector<uint8_t>& scratch);

}  // namespace velmora_media

#endif  // VELMORA_TOOLS_MEDIA_HEVC_NAL_H
