// The LUT lookup: tetrahedral interpolation on the library's non-uniform
// grid.
#include "render/lut_lookup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

using velmora_cli::Lut;
using velmora_cli::LutLookup;

// A LUT on a grid of the given codes (the same on every axis) whose planes
// hold what `value(plane, r_code, g_code, b_code)` gives at each point.
template <typename F>
Lut make_lut(const std::vector<uint32_t>& codes, F value) {
  Lut lut;
  const size_t n = codes.size();
  lut.display.grid_size = static_cast<uint8_t>(n);
  std::memset(&lut.grid, 0, sizeof lut.grid);
  for (size_t i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c) lut.grid.points[i][c] = codes[i];
  for (int c = 0; c < 3; ++c) {
    lut.planes[c].resize(n * n * n);
    for (size_t b = 0; b < n; ++b)
      for (size_t g = 0; g < n; ++g)
        for (size_t r = 0; r < n; ++r)
          lut.planes[c][r + n * g + n * n * b] = value(static_cast<float>(c), static_cast<float>(codes[r]),
                                                       static_cast<float>(codes[g]), static_cast<float>(codes[b]));
  }
  return lut;
}

// Spacing like the library's: wide cells low, narrow near the top, which
// is below 4095.
const std::vector<uint32_t> kCodes = {0, 610, 1159, 1653, 2098, 2498, 2858, 3182, 3300};

TEST(LutLookup, GivesTheLatticeValuesBitForBit) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> any(-0.5f, 1.5f);
  std::vector<float> table(3 * 729);
  for (float& v : table) v = any(random);
  size_t k = 0;
  const Lut lut = make_lut(kCodes, [&](float, float, float, float) { return table[k++]; });
  const LutLookup lookup(lut);
  const size_t n = kCodes.size();
  for (size_t b = 0; b < n; ++b)
    for (size_t g = 0; g < n; ++g)
      for (size_t r = 0; r < n; ++r) {
        float out[3];
        lookup.apply(static_cast<float>(kCodes[r]), static_cast<float>(kCodes[g]), static_cast<float>(kCodes[b]), out);
        const size_t i = r + n * g + n * n * b;
        for (int c = 0; c < 3; ++c)
          ASSERT_EQ(std::memcmp(&out[c], &lut.planes[c][i], sizeof(float)), 0) << "point " << i << " plane " << c;
      }
}

// A function linear in the codes is what tetrahedral interpolation
// reproduces anywhere in a cell, whatever the cell's width: along an edge,
// on a face and inside.
TEST(LutLookup, ReproducesAFunctionLinearInTheCodes) {
  auto linear = [](float c, float r, float g, float b) {
    return 0.001f * (c + 1) + 0.00021f * r - 0.00013f * g + 0.00007f * (c + 1) * b;
  };
  const LutLookup lookup(make_lut(kCodes, linear));
  std::mt19937 random(11);
  std::uniform_real_distribution<float> code(0.0f, 3300.0f);
  for (int i = 0; i < 2000; ++i) {
    // Every third point on a red edge between two lattice codes.
    const float r = code(random);
    const float g = i % 3 == 0 ? 1159.0f : code(random);
    const float b = i % 3 == 0 ? 2858.0f : code(random);
    float out[3];
    lookup.apply(r, g, b, out);
    for (int c = 0; c < 3; ++c) ASSERT_NEAR(out[c], linear(static_cast<float>(c), r, g, b), 2e-6f) << r << " " << g << " " << b;
  }
}

// In the cell between codes (100, 300) on each axis, the point with
// fractions r 0.5, g 0.25, b 0.75 lies in the tetrahedron (0,0,0) (0,0,1)
// (1,0,1) (1,1,1), each of weight 1/4.
TEST(LutLookup, InsideACellWeighsTheFourCornersOfItsTetrahedron) {
  auto corner_value = [](float c, float r, float g, float b) {
    const int index = (r > 100.0f ? 1 : 0) + (g > 100.0f ? 2 : 0) + (b > 100.0f ? 4 : 0);
    return (c + 1.0f) * 100.0f + static_cast<float>(index * index);
  };
  const LutLookup lookup(make_lut({100, 300}, corner_value));
  float out[3];
  lookup.apply(200.0f, 150.0f, 250.0f, out);
  for (int c = 0; c < 3; ++c) {
    const float base = static_cast<float>(c + 1) * 100.0f;
    const float expected = 0.25f * (base + 0) + 0.25f * (base + 16) + 0.25f * (base + 25) + 0.25f * (base + 49);
    EXPECT_FLOAT_EQ(out[c], expected) << "plane " << c;
  }
}

TEST(LutLookup, ClampsPositionsToTheGrid) {
  auto linear = [](float, float r, float g, float b) { return r + 2.0f * g + 4.0f * b; };
  const LutLookup lookup(make_lut(kCodes, linear));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float r, g, b, expected;
  } const cases[] = {
      {-10.0f, 0.0f, 0.0f, 0.0f},
      {nan, 0.0f, 0.0f, 0.0f},
      {4095.0f, 0.0f, 0.0f, 3300.0f},
      {1e9f, 3301.0f, 0.0f, 3300.0f + 2.0f * 3300.0f},
      {0.0f, 0.0f, std::numeric_limits<float>::infinity(), 4.0f * 3300.0f},
  };
  // A grid that starts above code 0 holds lower positions at its first code.
  const LutLookup raised(make_lut({100, 300}, linear));
  float low[3];
  raised.apply(20.0f, 100.0f, -1.0f, low);
  EXPECT_EQ(low[0], 100.0f + 2.0f * 100.0f + 4.0f * 100.0f);
  for (const Case& k : cases) {
    float out[3];
    lookup.apply(k.r, k.g, k.b, out);
    EXPECT_EQ(out[0], k.expected) << k.r << " " << k.g << " " << k.b;
  }
}

TEST(LutLookup, RowsGiveWhatEachPixelGives) {
  auto linear = [](float c, float r, float g, float b) { return std::sqrt(r + 1.0f) * (c + 1) - 0.5f * g + 0.25f * b; };
  const LutLookup lookup(make_lut(kCodes, linear));
  std::mt19937 random(3);
  std::uniform_real_distribution<float> code(-100.0f, 4200.0f);
  std::vector<float> in(3 * 1000 + 3 * 5);  // some rows end past a group of eight
  for (float& v : in) v = code(random);
  // Lattice codes, the top, and NaN among them.
  for (size_t i = 0; i < in.size(); i += 37) in[i] = static_cast<float>(kCodes[i % kCodes.size()]);
  for (size_t i = 5; i < in.size(); i += 101) in[i] = std::numeric_limits<float>::quiet_NaN();
  const size_t count = in.size() / 3;
  std::vector<float> out(in.size());
  lookup.apply_rgb(in.data(), out.data(), count);
  for (size_t i = 0; i < count; ++i) {
    float one[3];
    lookup.apply(in[3 * i], in[3 * i + 1], in[3 * i + 2], one);
    ASSERT_EQ(std::memcmp(one, &out[3 * i], sizeof one), 0) << "pixel " << i;
  }
  // In place.
  lookup.apply_rgb(in.data(), in.data(), count);
  EXPECT_EQ(std::memcmp(in.data(), out.data(), in.size() * sizeof(float)), 0);
}

TEST(LutLookup, RefusesGridsItCannotUse) {
  Lut lut = make_lut({0, 4095}, [](float, float, float, float) { return 0.0f; });
  lut.planes[1].pop_back();
  EXPECT_THROW(LutLookup{lut}, std::invalid_argument);
  Lut falling = make_lut({0, 2000, 1000}, [](float, float, float, float) { return 0.0f; });
  EXPECT_THROW(LutLookup{falling}, std::invalid_argument);
}

}  // namespace
