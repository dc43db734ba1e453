// Float inputs for the curve tests: bit access, bit-for-bit comparison of
// arrays, and random arrays laced with the values that vector code gets
// wrong first (NaN with any payload and sign, infinities, signed zeros,
// subnormals, huge values, neighbours of 0 and 1).
#ifndef VELMORA_TESTS_CURVE_FLOAT_SAMPLES_H
#define VELMORA_TESTS_CURVE_FLOAT_SAMPLES_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace curve_test {

inline uint32_t bits(float v) {
  uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}
inline float from_bits(uint32_t b) {
  float v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

// Arrays equal bit for bit; names the first few elements that differ.
inline ::testing::AssertionResult same_bits(const float* expected, const float* actual,
                                            size_t count) {
  size_t differing = 0;
  std::string report;
  for (size_t i = 0; i < count; ++i) {
    if (bits(expected[i]) == bits(actual[i])) continue;
    if (++differing <= 5) {
      char line[128];
      std::snprintf(line, sizeof line, "\n  [%zu] expected %08x (%.9g), got %08x (%.9g)", i,
                    bits(expected[i]), expected[i], bits(actual[i]), actual[i]);
      report += line;
    }
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differing << " of " << count << " differ" << report;
}
inline ::testing::AssertionResult same_bits(const std::vector<float>& expected,
                                            const std::vector<float>& actual) {
  if (expected.size() != actual.size())
    return ::testing::AssertionFailure() << "sizes " << expected.size() << " and "
                                         << actual.size();
  return same_bits(expected.data(), actual.data(), expected.size());
}

inline std::vector<float> special_floats() {
  const float inf = std::numeric_limits<float>::infinity();
  return {0.0f,
          -0.0f,
          inf,
          -inf,
          from_bits(0x7FC00000u),  // quiet NaN
          from_bits(0xFFC00000u),  // negative quiet NaN
          from_bits(0x7FC12345u),  // quiet NaN with a payload
          from_bits(0xFFD54321u),
          from_bits(0x7F800001u),  // signalling NaN
          from_bits(0xFFA00005u),
          std::numeric_limits<float>::denorm_min(),
          -std::numeric_limits<float>::denorm_min(),
          std::numeric_limits<float>::min(),
          1.0f,
          std::nextafter(1.0f, 0.0f),
          std::nextafter(1.0f, 2.0f),
          0.5f,
          -1.0f,
          2.0f,
          1e30f,
          -1e30f,
          std::numeric_limits<float>::max(),
          -std::numeric_limits<float>::max()};
}

// count values, mostly uniform in [low, high), one in eight special, and
// one in sixteen a random NaN payload.
inline std::vector<float> mixed_floats(uint32_t seed, size_t count, float low = -0.25f,
                                       float high = 1.25f) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> uniform(low, high);
  const std::vector<float> specials = special_floats();
  std::vector<float> values(count);
  for (float& v : values) {
    const uint32_t pick = rng() % 16;
    if (pick < 2) {
      v = specials[rng() % specials.size()];
    } else if (pick == 2) {
      v = from_bits((rng() & 0x807FFFFFu) | 0x7F800001u);  // any NaN
    } else {
      v = uniform(rng);
    }
  }
  return values;
}

}  // namespace curve_test

#endif  // VELMORA_TESTS_CURVE_FLOAT_SAMPLES_H
