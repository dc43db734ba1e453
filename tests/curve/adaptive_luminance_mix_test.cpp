// maxRGB: its comparisons, and the four-lane path against the
// element-by-element definition.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "curve/float_samples.h"
#include "curve/plane_buffer.h"
#include "curve/reference.h"
#include "velmora/lut_steps.h"

namespace {

using curve_test::bits;
using curve_test::from_bits;
using curve_test::Layout;
using curve_test::PlaneBuffer;
using curve_test::same_bits;

// The expected values follow from a > b ? a : b, taken over R and G and then over that result and
// B. A comparison with NaN is false and so yields the second operand: {0.3, NaN, 0.1} goes to NaN,
// then to 0.1, while NaN in B is kept with its payload.
TEST(AdaptiveLuminanceMix, LargestComponentWithStrictComparisons) {
  const float nan = from_bits(0x7FC00000u), nan_b = from_bits(0xFFC0BEEFu);
  const struct {
    float r, g, b, expected;
  } cases[] = {
      {0.2f, 0.7f, 0.5f, 0.7f},    {1, 1, 1, 1},
      {nan, 0.3f, 0.1f, 0.3f},     {0.3f, nan, 0.1f, 0.1f},
      {0.3f, 0.9f, nan_b, nan_b},  {nan, nan, nan_b, nan_b},
      {-0.5f, -0.2f, -0.9f, -0.2f},
      // Of two equal values the second: the zero of the later plane.
      {0.0f, -0.0f, -0.5f, -0.0f}, {-0.0f, -0.5f, 0.0f, 0.0f},
  };
  std::vector<float> r, g, b, expected;
  for (const auto& c : cases) {
    r.push_back(c.r);
    g.push_back(c.g);
    b.push_back(c.b);
    expected.push_back(c.expected);
  }
  float* planes[3] = {r.data(), g.data(), b.data()};
  // No case expects -9, so an element left unwritten shows up.
  std::vector<float> max_rgb(expected.size(), -9.0f);
  adaptive_luminance_mix(static_cast<unsigned>(max_rgb.size()), planes, nullptr, max_rgb.data());
  // Bits are compared because == takes 0 and -0 as equal and NaN as unequal to itself.
  EXPECT_TRUE(same_bits(expected, max_rgb));
}

TEST(AdaptiveLuminanceMix, CountZeroWritesNothingAndAuxIsNotTouched) {
  float r = 1, g = 2, b = 3, out = -9, aux = -4;
  float* planes[3] = {&r, &g, &b};
  adaptive_luminance_mix(0, planes, &aux, &out);
  EXPECT_EQ(out, -9.0f);
  adaptive_luminance_mix(1, planes, &aux, &out);
  EXPECT_EQ(out, 3.0f);
  EXPECT_EQ(aux, -4.0f);
}

::testing::AssertionResult matches_reference(const Layout& layout, unsigned count, uint32_t seed) {
  // Equal arguments give both buffers the same contents, special values included.
  PlaneBuffer actual(layout, count, seed, -0.5f, 1.5f);
  PlaneBuffer expected(layout, count, seed, -0.5f, 1.5f);
  adaptive_luminance_mix(count, actual.planes, nullptr, actual.at(layout.out));
  velmora::reference::adaptive_luminance_mix(count, expected.planes, nullptr,
                                             expected.at(layout.out));
  // Comparing the whole buffers also catches writes outside the output array.
  return same_bits(expected.data, actual.data);
}

TEST(AdaptiveLuminanceMixVector, EqualsElementwiseEveryTailAndAlignment) {
  // 4913 is 4 * 1228 + 1: many full groups of four and a tail of one.
  EXPECT_TRUE(matches_reference(curve_test::apart(4913), 4913, 1));
  for (unsigned count = 0; count <= 37; ++count)
    for (size_t shift = 0; shift < 4; ++shift) {
      Layout l = curve_test::apart(count);
      l.g += shift;
      l.out += 3 - shift;
      EXPECT_TRUE(matches_reference(l, count, count)) << count << " shift " << shift;
    }
}

// One element's output can be a later element's input: with green at 100 and the output at 101,
// the result of element 0 replaces green's element 1 before it is read. Loading four greens at
// once would miss that.
TEST(AdaptiveLuminanceMixVector, OutputSharingAPlaneKeepsElementOrder) {
  const unsigned n = 45;
  const Layout layouts[] = {
      {"output_is_red", 0, 100, 200, 0, 0},       {"output_one_after_green", 0, 100, 200, 0, 101},
      {"output_one_before_blue", 0, 100, 200, 0, 199}, {"output_ends_in_red", 50, 100, 200, 0, 10},
      {"planes_shared", 0, 0, 1, 0, 300},
  };
  for (const Layout& l : layouts) EXPECT_TRUE(matches_reference(l, n, 9)) << l.name;
}

}  // namespace
