#include "media/hevc_nal.h"

namespace velmora_media {

bool parse_hevc_nal_header(ByteView nal, HevcNalHeader* header) {
  if (nal.size < 2) return false;
  const unsigned b0 = nal[0], b1 = nal[1];
  if ((b0 & 0x80u) != 0 || (b1 & 0x07u) == 0) return false;
  header->type = (b0 >> 1) & 0x3Fu;
  header->layer_id = ((b0 & 0x01u) << 5) | (b1 >> 3);
  header->temporal_id = (b1 & 0x07u) - 1;
  return true;
}

std::vector<uint8_t> remove_emulation_prevention(ByteView escaped) {
  std::vector<uint8_t> rbsp;
  rbsp.reserve(escaped.size);
  unsigned zeros = 0;
  for (size_t i = 0; i < escaped.size; ++i) {
    const uint8_t byte = escaped[i];
    if (zeros >= 2 && byte == 0x03) {
      zeros = 0;
      continue;
    }
    rbsp.push_back(byte);
    zeros = byte == 0 ? zeros + 1 : 0;
  }
  return rbsp;
}

}  // namespace velmora_media
