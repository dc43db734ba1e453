// FNV-1a over the bit patterns of floats: a compact fingerprint of results
// that must be identical on every architecture.
#ifndef VELMORA_TESTS_SUPPORT_FLOAT_DIGEST_H
#define VELMORA_TESTS_SUPPORT_FLOAT_DIGEST_H

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace velmora_test {

class FloatDigest {
 public:
  void add(const float* values, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      uint32_t bits;
      std::memcpy(&bits, &values[i], sizeof bits);
      add_word(bits);
    }
  }
  void add_word(uint32_t word) {
    for (int b = 0; b < 4; ++b) {
      hash_ ^= (word >> (8 * b)) & 0xFFu;
      hash_ *= 0x100000001B3ull;
    }
  }
  std::string hex() const {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash_));
    return text;
  }

 private:
  uint64_t hash_ = 0xCBF29CE484222325ull;
};

}  // namespace velmora_test

#endif  // VELMORA_TESTS_SUPPORT_FLOAT_DIGEST_H
