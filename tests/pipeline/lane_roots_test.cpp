// The enhanced steps' eighth roots, three four-lane square roots of each
// lane, against three std::sqrt of each value bit for bit, in every lane
// position: the ends of the float range, zeros, subnormals, infinity and
// NaN, and a sweep between.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "common/simd.h"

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

TEST(LaneRoots, EachLaneHasThreeCorrectlyRoundedSquareRoots) {
  namespace simd = velmora::simd;
  const std::vector<float> all = values();
  // Each value in each lane, beside its neighbours in the list.
  for (size_t shift = 0; shift < simd::kLanes; ++shift)
    for (size_t i = 0; i + shift + simd::kLanes <= all.size(); i += simd::kLanes) {
      const float* in = all.data() + i + shift;
      const simd::F4 got = simd::sqrt(simd::sqrt(simd::sqrt(simd::load(in))));
      for (size_t lane = 0; lane < simd::kLanes; ++lane)
        EXPECT_EQ(bits(got[lane]), bits(std::sqrt(std::sqrt(std::sqrt(in[lane])))))
            << "value " << in[lane] << " in lane " << lane;
    }
}

}  // namespace
