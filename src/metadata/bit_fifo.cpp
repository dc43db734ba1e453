#include "velmora/bit_fifo.h"

#include <cstring>

#include "modules/logging.h"

void bit_fifo_initialize(bit_fifo_s* fifo, const unsigned char* data, int count) {
  const size_t bytes = count > 0 ? static_cast<size_t>(count) : 0;
  fifo->buffer = new uint8_t[bytes];
  fifo->fullness = static_cast<int32_t>(8 * bytes);
  fifo->initsize = fifo->fullness;
  fifo->read_ptr = 0;
  if (bytes > 0) std::memcpy(fifo->buffer, data, bytes);
}

bool bit_fifo_depth_failure(bit_fifo_s* fifo, int num_bits) { return fifo->fullness < num_bits; }

int bit_fifo_get_bits(bit_fifo_s* fifo, int num_bits, int sign_extend) {
  if (fifo->fullness < num_bits) {
    VLOG_INFO("bit_fifo_get_bits", "############   ERROR in metadata parsing:  bit_fifo underflow\n");
    VLOG_INFO("bit_fifo_get_bits", "fullness = %d, num_bits = %d, read_ptr = %d, initsize = %d\n",
              fifo->fullness, num_bits, fifo->read_ptr, fifo->initsize);
    return 0;
  }
  if (num_bits < 1) return 0;
  // Whole bytes at a time where the field allows: the bits left in the
  // current byte, then full bytes, then the head of the last one.
  // Requests above 32 bits keep their last 32 bits, as a 32-bit shift
  // register would.
  int32_t pos = fifo->read_ptr + (num_bits > 32 ? num_bits - 32 : 0);
  int remaining = num_bits > 32 ? 32 : num_bits;
  const int first_bit = (fifo->buffer[pos >> 3] >> (7 - (pos & 7))) & 1;
  uint64_t value = 0;
  while (remaining > 0) {
    const int available = 8 - (pos & 7);
    const int take = remaining < available ? remaining : available;
    const unsigned byte = fifo->buffer[pos >> 3];
    value = (value << take) | ((byte >> (available - take)) & ((1u << take) - 1u));
    pos += take;
    remaining -= take;
  }
  fifo->read_ptr = pos;
  fifo->fullness -= num_bits;
  auto result = static_cast<uint32_t>(value);
  if (sign_extend != 0 && first_bit != 0 && num_bits < 32) result |= ~0u << num_bits;
  return static_cast<int>(result);
}

void bit_fifo_free(bit_fifo_s* fifo) { delete[] fifo->buffer; }
