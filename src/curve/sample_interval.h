// The interval of the fast curve's sample positions that holds an input:
// the largest i with X[i] <= x, or 0 when x is below X[0].
//
// Bisection takes eight dependent look-ups per input. The same index comes
// from the float's bits: the exponent and the top three fraction bits cut
// the positive floats into buckets that span a ratio of at most 2^(1/8)
// (about 1.0905), while positions lie about 1.06815 apart, so a bucket holds
// at most two of them. A table gives, per bucket, the last position at or
// below the bucket's lowest value; two steps forward finish the search.
#ifndef VELMORA_SRC_CURVE_SAMPLE_INTERVAL_H
#define VELMORA_SRC_CURVE_SAMPLE_INTERVAL_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "curve/sample_positions.h"

namespace velmora {

constexpr size_t kSamplePositions = 256;

// Bisection over the 256 positions; x must not be NaN.
inline size_t sample_interval_by_bisection(float x) {
  const float* const X = speedup_sample_positions;
  size_t i = 0;
  for (size_t step = kSamplePositions / 2; step != 0; step /= 2)
    i = X[i + step] <= x ? i + step : i;
  return i;
}

namespace sample_buckets {

// Bucket of a positive normal float: its bits above the lowest 20, that is
// biased exponent * 8 + top three fraction bits.
constexpr uint32_t key_of(float v) {
  int exponent = 127;
  while (v >= 2.0f) v /= 2.0f, ++exponent;
  while (v < 1.0f) v *= 2.0f, --exponent;
  return static_cast<uint32_t>(exponent) * 8 + static_cast<uint32_t>((v - 1.0f) * 8.0f);
}

// The lowest float of a bucket.
constexpr float lowest_of(uint32_t key) {
  float v = 1.0f + static_cast<float>(key % 8) / 8.0f;
  for (int e = static_cast<int>(key / 8); e > 127; --e) v *= 2.0f;
  for (int e = static_cast<int>(key / 8); e < 127; ++e) v /= 2.0f;
  return v;
}

// Every input of the search is clamped into [X[0], 1] for its bucket.
constexpr uint32_t kFirst = key_of(speedup_sample_positions[0]);
constexpr uint32_t kLast = key_of(1.0f);

struct Table {
  uint8_t start[kLast - kFirst + 1];
  float positions[kSamplePositions + 2];  // X, then two +infinity
  bool at_most_two_ahead;                 // the two forward steps suffice
};

constexpr size_t last_position_below(float limit, bool inclusive) {
  size_t found = 0;
  for (size_t i = 0; i < kSamplePositions; ++i) {
    const float x = speedup_sample_positions[i];
    if (inclusive ? x <= limit : x < limit) found = i;
  }
  return found;
}

constexpr Table make_table() {
  Table t{};
  t.at_most_two_ahead = true;
  for (uint32_t key = kFirst; key <= kLast; ++key) {
    const size_t start = last_position_below(lowest_of(key), true);
    const size_t last = key == kLast ? start : last_position_below(lowest_of(key + 1), false);
    t.start[key - kFirst] = static_cast<uint8_t>(start);
    if (last > start + 2) t.at_most_two_ahead = false;
  }
  for (size_t i = 0; i < kSamplePositions; ++i) t.positions[i] = speedup_sample_positions[i];
  t.positions[kSamplePositions] = std::numeric_limits<float>::infinity();
  t.positions[kSamplePositions + 1] = std::numeric_limits<float>::infinity();
  return t;
}

inline constexpr Table table = make_table();
static_assert(table.at_most_two_ahead, "a bucket holds more than two sample positions");

}  // namespace sample_buckets

// Equal to sample_interval_by_bisection(x) for every x in [-inf, 1].
inline size_t sample_interval(float x) {
  using sample_buckets::table;
  const float lowest = speedup_sample_positions[0];
  const float clamped = x < lowest ? lowest : x;
  uint32_t bits;
  std::memcpy(&bits, &clamped, sizeof bits);
  size_t i = table.start[(bits >> 20) - sample_buckets::kFirst];
  i += table.positions[i + 1] <= x ? 1 : 0;
  i += table.positions[i + 1] <= x ? 1 : 0;
  return i;
}

}  // namespace velmora

#endif  // VELMORA_SRC_CURVE_SAMPLE_INTERVAL_H
