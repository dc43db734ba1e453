// Most-significant-bit-first bit writer.
#ifndef VELMORA_TOOLS_MEDIA_BIT_WRITER_H
#define VELMORA_TOOLS_MEDIA_BIT_WRITER_H

#include <cstdint>
#include <vector>

namespace velmora_media {

class BitWriter {
 public:
  // Appends the low `count` bits (1 to 32) of value, most significant first.
  // The caller makes sure value fits.
  void put(uint32_t value, unsigned count) {
    for (unsigned i = count; i-- > 0;) {
      if (bits_ % 8 == 0) bytes_.push_back(0);
      if ((value >> i) & 1u) bytes_.back() = static_cast<uint8_t>(bytes_.back() | (0x80u >> (bits_ % 8)));
      ++bits_;
    }
  }
  uint64_t bit_count() const { return bits_; }
  // The bytes written, the last one padded with zero bits.
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t bits_ = 0;
};

}  // namespace velmora_media

#endif  // VELMORA_TOOLS_MEDIA_BIT_WRITER_H
