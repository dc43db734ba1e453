// Bounded most-significant-bit-first reader for parameter sets and slice
// headers: fixed-width fields and unsigned Exp-Golomb codes.
#ifndef VELMORA_TOOLS_MEDIA_RBSP_READER_H
#define VELMORA_TOOLS_MEDIA_RBSP_READER_H

#include <cstdint>

#include "media/byte_view.h"

namespace velmora_media {

class RbspReader {
 public:
  explicit RbspReader(ByteView rbsp) : rbsp_(rbsp) {}

  // The next `bits` bits (0 to 32) as an unsigned value. Throws ParseError
  // ("bit N") when fewer remain.
  uint32_t bits(unsigned count);
  bool flag() { return bits(1) != 0; }
  void skip(uint64_t count);
  // ue(v): at most 32 leading zeros; longer prefixes are malformed.
  uint32_t exp_golomb();

  uint64_t position() const { return position_; }

 private:
  ByteView rbsp_;
  uint64_t position_ = 0;
};

}  // namespace velmora_media

#endif  // VELMORA_TOOLS_MEDIA_RBSP_READER_H
