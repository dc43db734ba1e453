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
  // At most one escape for every two bytes: written through a pointer into
  // room made up front, then trimmed.
  const size_t start = out.size();
  out.resize(start + rbsp.size + rbsp.size / 2 + 1);
  uint8_t* to = out.data() + start;
  unsigned zeros = 0;
  const uint8_t* from = rbsp.data;
  const size_t n = rbsp.size;
  for (size_t i = 0; i < n;) {
    if (zeros >= 2 && from[i] <= 0x03) {
      *to++ = 0x03;
      zeros = 0;
    }
    if (from[i] != 0) {
      // A run without zeros needs no escape after its first byte.
      const void* zero = std::memchr(from + i, 0, n - i);
      const size_t end = zero != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - from) : n;
      std::memcpy(to, from + i, end - i);
      to += end - i;
      i = end;
      zeros = 0;
      continue;
    }
    *to++ = 0;
    ++zeros;
    ++i;
  }
  out.resize(static_cast<size_t>(to - out.data()));
}

}  // namespace velmora_media
