// The bit reader's inner steps, shared by the exported reader and the payload
// decoder so that both test and take bits the same way, and the decoder's
// per-element calls inline.
#ifndef VELMORA_SRC_METADATA_BIT_FIFO_TAKE_H
#define VELMORA_SRC_METADATA_BIT_FIFO_TAKE_H

#include <cstdint>

#include "velmora/bit_fifo.h"

namespace velmora {

// The depth test: true when fewer than `num_bits` bits remain (a signed
// comparison, so a request below 1 bit never fails).
inline bool bit_fifo_short_of(const bit_fifo_s* fifo, int num_bits) {
  return fifo->fullness < num_bits;
}

// Takes the next `num_bits` bits (1..32), first bit most significant, and
// advances the reader. The caller has checked that at least `num_bits` bits
// remain, so only the bytes that hold them are touched: never a byte past
// the end of the copy.
inline uint32_t bit_fifo_take(bit_fifo_s* fifo, int num_bits) {
  const int32_t pos = fifo->read_ptr;
  const uint8_t* bytes = fifo->buffer + (pos >> 3);
  const int lead = pos & 7;                       // bits of the first byte already read
  const int span = (lead + num_bits + 7) >> 3;    // bytes that hold the field: 1..5
  uint64_t window = 0;
  for (int i = 0; i < span; ++i) window = (window << 8) | bytes[i];
  const int tail = 8 * span - lead - num_bits;    // bits of the last byte after the field
  const uint64_t mask = (uint64_t{1} << num_bits) - 1u;
  fifo->read_ptr = pos + num_bits;
  fifo->fullness -= num_bits;
  return static_cast<uint32_t>((window >> tail) & mask);
}

}  // namespace velmora

#endif  // VELMORA_SRC_METADATA_BIT_FIFO_TAKE_H
