// The perceptual mix's eighth roots, whichever width the processor takes
// them at, against three std::sqrt of each value bit for bit: over whole
// wide groups and a four-lane rest, for the ends of the float range, zeros,
// subnormals, infinity and NaN, and a sweep between.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "pipeline/eighth_roots.h"

namespace {

uint32_t bits(float v) {
  uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

std::vector<float> values() {
  using limits = std::numeric_limits<float>;
  std::vector<float> v = {0.0f, -0.0f, limits::denorm_min(), limits::min(), 1e-30f, 0.5f, 1.0f, 2.0f,
                          1e10f, limits::max(), limits::infinity(), limits::quiet_NaN()};
  for (float x = 1e-12f; x < 1e4f; x *= 1.37f) v.push_back(x);
  return v;
}

TEST(EighthRoots, EveryCountHasThreeCorrectlyRoundedSquareRoots) {
  const std::vector<float> all = values();
  for (size_t count : {size_t{4}, size_t{8}, size_t{12}, all.size() / 4 * 4}) {
    std::vector<float> got(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(count));
    velmora::eighth_roots(got.data(), count);
    for (size_t i = 0; i < count; ++i)
      EXPECT_EQ(bits(got[i]), bits(std::sqrt(std::sqrt(std::sqrt(all[i])))))
          << "count " << count << ", value " << all[i];
  }
}

}  // namespace
