#include "velmora/bit_fifo.h"

#include <cstring>
#include <new>

#include "metadata/bit_fifo_take.h"
#include "platform/logging.h"

void bit_fifo_initialize(bit_fifo_s* fifo, const unsigned char* data, int count) {
  // A negative count reads as an empty string. The reader runs inside the
  // host's process: when the copy cannot be had it is left empty instead of
  // throwing, so every read underflows and a decode ends with -22.
  size_t bytes = count > 0 ? static_cast<size_t>(count) : 0;
  fifo->buffer = new (std::nothrow) uint8_t[bytes];
  if (fifo->buffer == nullptr) bytes = 0;
  fifo->fullness = static_cast<int32_t>(8 * bytes);
  fifo->initsize = fifo->fullness;
  fifo->read_ptr = 0;
  if (bytes > 0) std::memcpy(fifo->buffer, data, bytes);
}

bool bit_fifo_depth_failure(bit_fifo_s* fifo, int num_bits) {
  return velmora::bit_fifo_short_of(fifo, num_bits);
}

int bit_fifo_get_bits(bit_fifo_s* fifo, int num_bits, int sign_extend) {
  if (velmora::bit_fifo_short_of(fifo, num_bits)) {
    VLOG_INFO("bit_fifo_get_bits", "############   ERROR in metadata parsing:  bit_fifo underflow\n");
    VLOG_INFO("bit_fifo_get_bits", "fullness = %d, num_bits = %d, read_ptr = %d, initsize = %d\n",
              fifo->fullness, num_bits, fifo->read_ptr, fifo->initsize);
    return 0;
  }
  if (num_bits < 1) return 0;
  // A request above 32 bits consumes all of them and keeps the last 32, as
  // a 32-bit shift register fed bit by bit would; it has no bits above the
  // field to sign-extend.
  if (num_bits > 32) {
    fifo->read_ptr += num_bits - 32;
    fifo->fullness -= num_bits - 32;
    num_bits = 32;
  }
  uint32_t value = velmora::bit_fifo_take(fifo, num_bits);
  if (sign_extend != 0 && num_bits < 32 && ((value >> (num_bits - 1)) & 1u) != 0)
    value |= ~0u << num_bits;
  return static_cast<int>(value);
}

void bit_fifo_free(bit_fifo_s* fifo) { delete[] fifo->buffer; }
