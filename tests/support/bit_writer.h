// Most-significant-bit-first writer for crafting metadata payloads in tests.
#ifndef VELMORA_TESTS_SUPPORT_BIT_WRITER_H
#define VELMORA_TESTS_SUPPORT_BIT_WRITER_H

#include <cstdint>
#include <vector>

namespace velmora_test {

class BitWriter {
 public:
  // Appends the low `bits` bits of value, most significant first.
  BitWriter& put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      if (used_ % 8 == 0) bytes_.push_back(0);
      if ((value >> i) & 1u) bytes_.back() = static_cast<uint8_t>(bytes_.back() | (0x80u >> (used_ % 8)));
      ++used_;
    }
    return *this;
  }
  // The HDR10+ T.35 header: B5 003C 0001 04, application version 1.
  BitWriter& hdr10plus_header() { return put(0xB5, 8).put(0x003C, 16).put(0x0001, 16).put(4, 8).put(1, 8); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  size_t bits() const { return used_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t used_ = 0;
};

}  // namespace velmora_test

#endif  // VELMORA_TESTS_SUPPORT_BIT_WRITER_H
