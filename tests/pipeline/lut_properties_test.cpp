// Properties of every golden LUT, which a digest re-recorded after a wrong
// change would no longer catch: grey stays grey, the grey axis never falls,
// and every value is a finite fraction of the display's peak.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "pipeline/golden_frames.h"

namespace {

using velmora_test::Frame;

// Distance in units in the last place between two non-negative floats.
uint32_t ulps_apart(float a, float b) {
  uint32_t x, y;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x > y ? x - y : y - x;
}

TEST(LutProperties, EveryValueIsFiniteAndWithinThePeak) {
  velmora_test::for_each_golden_frame([](const std::string& key, const Frame& f) {
    for (const auto* plane : {&f.r, &f.g, &f.b}) {
      for (size_t i = 0; i < f.points(); ++i) {
        const float v = (*plane)[i];
        ASSERT_TRUE(std::isfinite(v) && v >= 0.0f && v <= 1.0f) << key << " point " << i << ": " << v;
      }
    }
  });
}

TEST(LutProperties, GreyAxisStaysGreyAndNeverFalls) {
  velmora_test::for_each_golden_frame([](const std::string& key, const Frame& f) {
    const size_t n = f.params.grid_size;
    float previous[3] = {0.0f, 0.0f, 0.0f};
    for (size_t i = 0; i < n; ++i) {
      // The grid's three rows are equal, so lattice point (i, i, i) is grey.
      ASSERT_EQ(f.grid.points[i][0], f.grid.points[i][1]) << key;
      ASSERT_EQ(f.grid.points[i][0], f.grid.points[i][2]) << key;
      const size_t point = i + n * i + n * n * i;
      const float rgb[3] = {f.r[point], f.g[point], f.b[point]};
      for (int c = 0; c < 3; ++c) {
        // Measured: at most 3 ulps (the gamut matrix's rows sum to 1 only
        // up to rounding).
        EXPECT_LE(ulps_apart(rgb[c], rgb[0]), 4u) << key << " grey point " << i << " channel " << c << ": " << rgb[c]
                             << " against red " << rgb[0];
        EXPECT_GE(rgb[c], previous[c]) << key << " grey point " << i << " channel " << c;
        previous[c] = rgb[c];
      }
    }
  });
}

}  // namespace
