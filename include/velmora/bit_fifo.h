// Most-significant-bit-first reader over a private copy of a byte string.
#ifndef VELMORA_BIT_FIFO_H
#define VELMORA_BIT_FIFO_H

#include <cstdint>

#include "velmora/export.h"

// Bit k is bit 7 - (k % 8) of byte k / 8. Invariant after every operation:
// fullness + read_ptr == initsize, 0 <= read_ptr <= initsize.
struct bit_fifo_s {
  // The reader's own copy of the input (array new), owned from
  // bit_fifo_initialize() to bit_fifo_free().
  uint8_t* buffer;
  // Bits not yet read.
  int32_t fullness;
  // Bits at initialisation: 8 x the byte count.
  int32_t initsize;
  // Index of the next bit to read, from 0.
  int32_t read_ptr;
};

// Copies `count` bytes of `data` (count >= 0) into a new array. Does not
// free a buffer the record may still hold. A negative count reads as 0;
// when the copy cannot be allocated, `buffer` is null and the reader holds
// no bits, so every read underflows.
VELMORA_API void bit_fifo_initialize(bit_fifo_s* fifo, const unsigned char* data, int count);
// True when fewer than num_bits bits remain. Changes nothing, never logs.
VELMORA_API bool bit_fifo_depth_failure(bit_fifo_s* fifo, int num_bits);
// Reads the next num_bits (1..32) bits, first bit most significant. When
// sign_extend is non-zero the field is widened as two's complement. On
// underflow returns 0, consumes nothing and, at log level 2, logs two lines.
// A request below 1 bit returns 0; one above 32 bits consumes all of them
// and returns the last 32.
VELMORA_API int bit_fifo_get_bits(bit_fifo_s* fifo, int num_bits, int sign_extend);
// Releases the copy (array delete) when buffer is not null; changes no field.
VELMORA_API void bit_fifo_free(bit_fifo_s* fifo);

#endif  // VELMORA_BIT_FIFO_H
