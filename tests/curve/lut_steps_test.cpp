// The ratio step and the clipping functions: their defining cases, and the
// four-lane paths against the element-by-element definitions bit for bit.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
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

using Triple = std::array<float, 3>;

// Planes of single elements, one triple per element.
struct Triples {
  std::vector<float> r, g, b;
  float* planes[3];
  explicit Triples(const std::vector<Triple>& triples) {
    for (const Triple& t : triples) {
      r.push_back(t[0]);
      g.push_back(t[1]);
      b.push_back(t[2]);
    }
    planes[0] = r.data();
    planes[1] = g.data();
    planes[2] = b.data();
  }
  unsigned count() const { return static_cast<unsigned>(r.size()); }
  Triple operator[](size_t i) const { return {r[i], g[i], b[i]}; }
};

::testing::AssertionResult same_triple(const Triple& expected, const Triple& actual) {
  return same_bits(expected.data(), actual.data(), 3);
}

TMParams_perCase display(float max_luminance, float min_luminance) {
  TMParams_perCase p{};
  p.max_luminance = max_luminance;
  p.min_luminance = min_luminance;
  return p;
}

TEST(OutputInputRatio, ScalesEachTripleByTheCurveRatio) {
  const TMParams_perCase no_black = display(1000, 0);
  Triples t({{0.5f, 0.25f, 0.125f}, {0.2f, 0.1f, 0.0f}});
  const std::vector<float> in = {0.5f, 0.2f}, out = {0.25f, 0.3f};
  apply_tone_mapping_output_input_ratio(&no_black, t.count(), in.data(), out.data(), t.planes);
  EXPECT_TRUE(same_triple({0.25f, 0.125f, 0.0625f}, t[0]));
  const float factor = 0.3f / 0.2f;
  EXPECT_TRUE(same_triple({0.2f * factor, 0.1f * factor, 0.0f}, t[1]));
}

TEST(OutputInputRatio, RemovesTheDisplayBlackAndStretchesTheRange) {
  const TMParams_perCase d = display(100, 5);  // r = 0.05
  Triples t({{0.6f, 0.3f, 0.15f}, {0.6f, 0.3f, 0.15f}, {0.6f, 0.3f, 0.15f}, {0.4f, 0.2f, 0.4f}});
  const std::vector<float> in = {0.6f, 0.6f, 0.6f, 0.4f};
  const std::vector<float> out = {0.05f, 0.01f, 0.525f, 1.0f};
  apply_tone_mapping_output_input_ratio(&d, t.count(), in.data(), out.data(), t.planes);
  // At or below the black ratio: cleared to +0.
  EXPECT_TRUE(same_triple({0.0f, 0.0f, 0.0f}, t[0]));
  EXPECT_TRUE(same_triple({0.0f, 0.0f, 0.0f}, t[1]));
  // Halfway up [r, 1]: the new maxRGB is 0.5, proportions kept.
  EXPECT_NEAR(t[2][0], 0.5f, 1e-7f);
  EXPECT_NEAR(t[2][1], 0.25f, 1e-7f);
  EXPECT_NEAR(t[2][2], 0.125f, 1e-7f);
  // A curve output of 1 takes the largest component to 1.
  EXPECT_NEAR(t[3][0], 1.0f, 2.4e-7f);
  EXPECT_NEAR(t[3][2], 1.0f, 2.4e-7f);
}

TEST(OutputInputRatio, BlackLatticePointStaysBlack) {
  // maxRGB 0 reaches the step with the curve's output r: 0 / 0 would put
  // NaN into the LUT; the factor is 0 instead, for +0 and -0 inputs alike.
  const TMParams_perCase d = display(1000, 0.05f);
  const float r = 0.05f / 1000.0f;
  Triples t({{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}});
  const std::vector<float> in = {0.0f, -0.0f, 0.0f}, out = {r, r, 0.5f};
  apply_tone_mapping_output_input_ratio(&d, t.count(), in.data(), out.data(), t.planes);
  for (size_t i = 0; i < t.count(); ++i) EXPECT_TRUE(same_triple({0.0f, 0.0f, 0.0f}, t[i])) << i;
}

TEST(HardClipDumb, ClampsEachComponentOnItsOwn) {
  const float nan = from_bits(0x7FC01234u), snan = from_bits(0xFF800042u);
  Triples t({{2.0f, -1.0f, 0.5f}, {1.0f, 0.0f, -0.0f}, {nan, snan, 1.5f}});
  hard_clip_dumb(t.planes, 1.0f, t.count());
  EXPECT_TRUE(same_triple({1.0f, 0.0f, 0.5f}, t[0]));
  // Strict comparisons: the level, +0 and -0 stay as they are.
  EXPECT_TRUE(same_triple({1.0f, 0.0f, -0.0f}, t[1]));
  // NaN passes both comparisons untouched, payload and all.
  EXPECT_TRUE(same_triple({nan, snan, 1.0f}, t[2]));
  // At a level of +0, -0 is neither above it nor below 0.
  Triples zero({{-0.0f, 0.5f, -2.0f}});
  hard_clip_dumb(zero.planes, 0.0f, 1);
  EXPECT_TRUE(same_triple({-0.0f, 0.0f, 0.0f}, zero[0]));
}

TEST(HardClipSmart, ScalesTheLargestComponentDownToTheLevel) {
  Triples t({{2.0f, 1.0f, 0.5f}, {-1.0f, 0.5f, 0.2f}, {1.0f, 0.5f, -0.25f}, {0.5f, 4.0f, 1.0f}});
  hard_clip_smart(t.planes, 1.0f, t.count());
  EXPECT_TRUE(same_triple({1.0f, 0.5f, 0.25f}, t[0]));
  EXPECT_TRUE(same_triple({0.0f, 0.5f, 0.2f}, t[1]));  // not scaled, negative cleared
  EXPECT_TRUE(same_triple({1.0f, 0.5f, 0.0f}, t[2]));  // at the level: not scaled
  EXPECT_TRUE(same_triple({0.125f, 1.0f, 0.25f}, t[3]));
}

TEST(HardClipSmart, NaNInBlueDecidesTheMaximum) {
  // The maximum takes B whenever B is NaN, and the scaling test then fails.
  const float nan = from_bits(0x7FC00000u);
  Triples t({{2.0f, 1.0f, nan}, {nan, 2.0f, 1.0f}});
  hard_clip_smart(t.planes, 1.0f, t.count());
  EXPECT_TRUE(same_triple({2.0f, 1.0f, nan}, t[0]));
  // With NaN in R the maximum is G = 2: the factor 0.5 scales NaN too.
  EXPECT_EQ(t[1][1], 1.0f);
  EXPECT_EQ(t[1][2], 0.5f);
  EXPECT_TRUE(std::isnan(t[1][0]));
}

TEST(Clipping, NegativeLevelClearsEveryComponentOfOneSign) {
  const std::vector<Triple> triples = {{0.5f, 0.2f, 0.1f}, {-0.5f, -0.2f, -0.9f}, {0, 0, 0}};
  for (auto clip : {&hard_clip_dumb, &hard_clip_smart}) {
    Triples t(triples);
    clip(t.planes, -1.0f, t.count());
    for (size_t i = 0; i < t.count(); ++i)
      EXPECT_TRUE(same_triple({0.0f, 0.0f, 0.0f}, t[i])) << i;
  }
  // The smart clip scales by level / maximum, here -1/3, which turns a
  // negative component positive and a zero into -0; only negatives are
  // cleared afterwards.
  Triples mixed({{3.0f, 0.0f, -1.0f}});
  hard_clip_smart(mixed.planes, -1.0f, 1);
  EXPECT_TRUE(same_triple({0.0f, -0.0f, -1.0f * (-1.0f / 3.0f)}, mixed[0]));
  Triples dumb({{3.0f, 0.0f, -1.0f}});
  hard_clip_dumb(dumb.planes, -1.0f, 1);
  EXPECT_TRUE(same_triple({0.0f, 0.0f, 0.0f}, dumb[0]));
}

TEST(RgbScaleWithClipping, ScalesThenClampsToTheUnitRange) {
  Triples t({{0.5f, -0.2f, 0.8f}, {0.25f, 0.5f, -0.0f}, {0.1f, 0.3f, 0.4f}});
  rgb_scale_with_clipping(t.planes, 2.0f, t.count());
  EXPECT_TRUE(same_triple({1.0f, 0.0f, 1.0f}, t[0]));
  EXPECT_TRUE(same_triple({0.5f, 1.0f, -0.0f}, t[1]));
  EXPECT_TRUE(same_triple({0.1f * 2.0f, 0.3f * 2.0f, 0.4f * 2.0f}, t[2]));
}

TEST(PlaneSteps, CountZeroChangesNothing) {
  const TMParams_perCase d = display(1000, 0.05f);
  Triples t({{2.0f, -1.0f, 0.5f}});
  const float in = 0.5f, out = 0.25f;
  apply_tone_mapping_output_input_ratio(&d, 0, &in, &out, t.planes);
  hard_clip_dumb(t.planes, 1.0f, 0);
  hard_clip_smart(t.planes, 1.0f, 0);
  rgb_scale_with_clipping(t.planes, 2.0f, 0);
  EXPECT_TRUE(same_triple({2.0f, -1.0f, 0.5f}, t[0]));
}

// --- Four-lane paths against the element-by-element definitions.

struct Step {
  const char* name;
  // Runs the step on the buffer's planes, with its in and out arrays at the
  // layout's offsets, through the exported function or the reference.
  std::function<void(PlaneBuffer&, const Layout&, unsigned, bool)> run;
};

std::vector<Step> steps() {
  static const TMParams_perCase d = display(600, 0.05f);
  auto ratio = [](PlaneBuffer& p, const Layout& l, unsigned n, bool ref) {
    (ref ? velmora::reference::apply_tone_mapping_output_input_ratio
         : apply_tone_mapping_output_input_ratio)(&d, n, p.at(l.in), p.at(l.out), p.planes);
  };
  auto clip = [](auto exported, auto reference, float level) {
    return [=](PlaneBuffer& p, const Layout&, unsigned n, bool ref) {
      (ref ? reference : exported)(p.planes, level, n);
    };
  };
  return {
      {"ratio", ratio},
      {"hard_clip_dumb", clip(&hard_clip_dumb, &velmora::reference::hard_clip_dumb, 0.8f)},
      {"hard_clip_dumb_negative",
       clip(&hard_clip_dumb, &velmora::reference::hard_clip_dumb, -0.5f)},
      {"hard_clip_smart", clip(&hard_clip_smart, &velmora::reference::hard_clip_smart, 0.8f)},
      {"hard_clip_smart_negative",
       clip(&hard_clip_smart, &velmora::reference::hard_clip_smart, -0.5f)},
      {"rgb_scale", clip(&rgb_scale_with_clipping, &velmora::reference::rgb_scale_with_clipping,
                         1.7f)},
      {"rgb_scale_negative",
       clip(&rgb_scale_with_clipping, &velmora::reference::rgb_scale_with_clipping, -3.0f)},
  };
}

// Runs a step on two copies of one buffer, exported and reference, and
// compares the whole buffers: what was written and what was not.
::testing::AssertionResult matches_reference(const Step& step, const Layout& layout,
                                             unsigned count, uint32_t seed) {
  PlaneBuffer actual(layout, count, seed, -0.5f, 1.5f);
  PlaneBuffer expected(layout, count, seed, -0.5f, 1.5f);
  step.run(actual, layout, count, false);
  step.run(expected, layout, count, true);
  return same_bits(expected.data, actual.data);
}

TEST(PlaneStepsVector, EqualsElementwiseOnHostileInputs) {
  for (const Step& step : steps())
    EXPECT_TRUE(matches_reference(step, curve_test::apart(4913), 4913, 3)) << step.name;
}

TEST(PlaneStepsVector, EveryTailLengthAndAlignment) {
  for (const Step& step : steps()) {
    for (unsigned count = 0; count <= 13; ++count) {
      for (size_t shift = 0; shift < 4; ++shift) {
        Layout l = curve_test::apart(count);
        l.r += shift;
        l.b += 3 - shift;
        l.in += shift;
        EXPECT_TRUE(matches_reference(step, l, count, count)) << step.name << " count " << count
                                                               << " shift " << shift;
      }
    }
  }
}

TEST(PlaneStepsVector, SharedMemoryKeepsElementOrder) {
  const unsigned n = 61;
  const Layout layouts[] = {
      {"same_planes", 0, 0, 0, 200, 300},
      {"green_is_red", 0, 0, 100, 200, 300},
      {"green_one_after_red", 0, 1, 100, 200, 300},
      {"blue_ends_in_green", 0, 70, 70 + n - 1, 200, 300},
      {"red_overlaps_green_by_four", 0, n - 4, 150, 200, 300},
      {"input_is_red", 0, 100, 200, 0, 300},
      {"input_one_behind_red", 1, 100, 200, 0, 300},
      {"output_three_behind_blue", 0, 100, 200, 300, 197},
      {"output_three_ahead_of_blue", 0, 100, 200, 300, 203},
      {"inputs_shared", 0, 100, 200, 300, 300},
  };
  for (const Step& step : steps())
    for (const Layout& l : layouts)
      EXPECT_TRUE(matches_reference(step, l, n, 5)) << step.name << " " << l.name;
}

}  // namespace
