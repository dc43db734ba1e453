/*
 * Serves fixed-width fields and Exp-Golomb codes from one shared bit cursor, checking each request
 * against the bytes' end before the cursor moves, so a ParseError names the bit where the failed
 * request began.
 */
#include "media/rbsp_reader.h"

#include <string>

#include "media/parse_error.h"

namespace velmora_media {

namespace {
[[noreturn]] void ran_out(uint64_t position) {
  throw ParseError("bit " + std::to_string(position), "header ends early");
}
}  // namespace

uint32_t RbspReader::bits(unsigned count) {
  if (count > 32 || position_ + count > uint64_t{8} * rbsp_.size) ran_out(position_);
  uint32_t value = 0;
  for (unsigned i = 0; i < count; ++i, ++position_) {
    const uint32_t byte = rbsp_[static_cast<size_t>(position_ >> 3)];
    value = (value << 1) | ((byte >> (7 - (position_ & 7))) & 1u);
  }
  return value;
}

void RbspReader::skip(uint64_t count) {
  if (position_ + count > uint64_t{8} * rbsp_.size) ran_out(position_);
  position_ += count;
}

uint32_t RbspReader::exp_golomb() {
  unsigned zeros = 0;
  while (bits(1) == 0) {
    if (++zeros > 31)
      throw ParseError("bit " + std::to_string(position_), "Exp-Golomb code too long");
  }
  // The loop has already eaten the 1 that ends the prefix. Bits 00101 give two zeros, then suffix
  // 01: 4 - 1 + 1 = 4. With 31 zeros the largest result is 2^32 - 2, which still fits.
  const uint64_t value = (uint64_t{1} << zeros) - 1 + bits(zeros);
  return static_cast<uint32_t>(value);
}

}  // namespace velmora_media
