#include "media/hevc_nal.h"

#include <cstring>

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

namespace {

// Offset of the next emulation prevention byte (an 03 after 00 00) at or
// after `from`, where `from` starts a fresh zero count; size when none.
size_t next_escape(ByteView s, size_t from) {
  size_t at = from + 2;
  while (at < s.size) {
    const void* hit = std::memchr(s.data + at, 0x03, s.size - at);
    if (hit == nullptr) return s.size;
    at = static_cast<size_t>(static_cast<const uint8_t*>(hit) - s.data);
    if (s[at - 1] == 0 && s[at - 2] == 0) return at;
    ++at;
  }
  return s.size;
}

}  // namespace

ByteView unescape(ByteView escaped, std::vector<uint8_t>& scratch) {
  size_t escape = next_escape(escaped, 0);
  if (escape == escaped.size) return escaped;
  scratch.clear();
  size_t from = 0;
  while (escape < escaped.size) {
    scratch.insert(scratch.end(), escaped.data + from, escaped.data + escape);
    from = escape + 1;
    escape = next_escape(escaped, from);
  }
  scratch.insert(scratch.end(), escaped.data + from, escaped.data + escaped.size);
  return ByteView(scratch);
}

std::vector<uint8_t> remove_emulation_prevention(ByteView escaped) {
  std::vector<uint8_t> scratch;
  return unescape(escaped, scratch).to_vector();
}

std::vector<uint8_t> add_emulation_prevention(ByteView rbsp) {
  std::vector<uint8_t> out;
  append_escaped(rbsp, out);
  return out;
}

void append_escaped(ByteView rbsp, std::vector<uint8_t>& out) {
  out.reserve(out.size() + rbsp.size + rbsp.size / 64 + 1);
  unsigned zeros = 0;
  for (size_t i = 0; i < rbsp.size; ++i) {
    const uint8_t byte = rbsp[i];
    if (zeros >= 2 && byte <= 0x03) {
      out.push_back(0x03);
      zeros = 0;
    }
    out.push_back(byte);
    zeros = byte == 0 ? zeros + 1 : 0;
  }
}

}  // namespace velmora_media
