#include "media/annexb.h"

#include <cstring>

namespace velmora_media {

namespace {

// Offset of the next 00 00 01 at or after `from`, or size when none.
size_t find_start_code(ByteView s, size_t from) {
  while (from + 3 <= s.size) {
    // Looking for the 01 from the third byte on keeps both looks back at the zeros inside the
    // stream.
    const void* hit = std::memchr(s.data + from + 2, 0x01, s.size - from - 2);
    if (hit == nullptr) return s.size;
    const size_t one = static_cast<size_t>(static_cast<const uint8_t*>(hit) - s.data);
    if (s[one - 1] == 0 && s[one - 2] == 0) return one - 2;
    from = one - 1;
  }
  return s.size;
}

}  // namespace

std::vector<NalUnit> split_annexb(ByteView stream) {
  std::vector<NalUnit> units;
  size_t code = find_start_code(stream, 0);
  while (code < stream.size) {
    const size_t begin = code + 3;
    const size_t next = find_start_code(stream, begin);
    // Before a four-byte code 00 00 00 01, `next` is at the second zero; the trim takes the first
    // one off this unit.
    size_t end = next;
    while (end > begin && stream[end - 1] == 0) --end;
    if (end > begin) units.push_back({begin, stream.sub(begin, end - begin)});
    code = next;
  }
  return units;
}

bool starts_with_start_code(ByteView stream) {
  size_t zeros = 0;
  while (zeros < stream.size && zeros < 8 && stream[zeros] == 0) ++zeros;
  // Two to eight zeros may come before the 01; the bound keeps a long run of zeros from being
  // scanned.
  return zeros >= 2 && zeros < stream.size && stream[zeros] == 0x01;
}

}  // namespace velmora_media
