// The sampled fast curve: its sample positions, its interval search and
// its interpolation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

#include "curve/float_samples.h"
#include "curve/reference.h"
#include "curve/sample_interval.h"
#include "velmora/tone_curve.h"

namespace {

using curve_test::bits;
using curve_test::from_bits;
using curve_test::same_bits;
using velmora::speedup_sample_positions;

// The positions run geometrically from 5e-8 to 1, each rounded to five significant digits.
// Printing with %.4e and parsing the text back applies that rounding: entry 1 is 5e-8 * 1.06815,
// which prints as 5.3407e-08.
TEST(SpeedupSamplePositions, FollowTheRule) {
  for (int i = 0; i < 256; ++i) {
    const double exact = 0.00000005 * std::pow(20000000.0, i / 255.0);
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.4e", exact);
    EXPECT_EQ(bits(speedup_sample_positions[i]), bits(std::strtof(digits, nullptr)))
        << i << ": " << digits;
    // Far from a rounding tie of the fifth digit, so that every faithful
    // pow() gives the same table.
    const double unit = std::pow(10.0, std::floor(std::log10(exact)) - 4);
    // The quotient has five digits before the point, the ones that are kept, so a fraction of 0.5
    // is the rounding tie.
    const double fraction = exact / unit - std::floor(exact / unit);
    EXPECT_GT(std::fabs(fraction - 0.5), 0.002) << i;
  }
}

TEST(SpeedupSamplePositions, TellingEntriesAndGrowth) {
  const struct {
    int i;
    float x;
  } telling[] = {{0, 0.00000005f},   {1, 0.000000053407f}, {2, 0.000000057047f},
                 {64, 0.0000033993f}, {127, 0.00021636f},  {128, 0.0002311f},
                 {200, 0.026624f},    {253, 0.87647f},     {254, 0.9362f},
                 {255, 1.0f}};
  for (const auto& t : telling) EXPECT_EQ(speedup_sample_positions[t.i], t.x) << t.i;
  // The unrounded ratio is 20000000^(1/255), about 1.06815. Rounding to five digits moves it by
  // roughly 0.0001 at most, so the bounds leave room for that but not for a wrong or swapped
  // entry.
  for (int i = 1; i < 256; ++i) {
    const double ratio = static_cast<double>(speedup_sample_positions[i]) /
                         speedup_sample_positions[i - 1];
    EXPECT_GT(ratio, 1.0675) << i;
    EXPECT_LT(ratio, 1.0688) << i;
  }
}

// The bucket search must give bisection's interval for every input: each
// position and its float neighbours, each bucket edge, below the first
// position, and random inputs.
TEST(SampleInterval, EqualsBisection) {
  // These lie below the first position, 5e-8, where there is no sample on the left.
  std::vector<float> probes = {-std::numeric_limits<float>::infinity(), -1.0f, -0.0f, 0.0f,
                               std::numeric_limits<float>::denorm_min(), 1e-30f, 4.9e-8f};
  for (float x : speedup_sample_positions) {
    float below = x, above = x;
    for (int step = 0; step < 3; ++step) {
      below = std::nextafter(below, 0.0f);
      above = std::nextafter(above, 2.0f);
      probes.push_back(below);
      // Neighbours above 1 are left out, since the two searches are compared only up to 1.
      if (above <= 1.0f) probes.push_back(above);
    }
    probes.push_back(x);
  }
  // Edges split each power of two into eighths, from 2^-25, which is below the first position, up
  // to 0.9375. For example, exponent -1 and eighth 3 give 0.6875. The float just below each edge
  // falls in the bucket before it.
  for (int exponent = -25; exponent < 0; ++exponent)
    for (int eighth = 0; eighth < 8; ++eighth) {
      const float edge = std::ldexp(1.0f + static_cast<float>(eighth) / 8.0f, exponent);
      probes.push_back(edge);
      probes.push_back(std::nextafter(edge, 0.0f));
    }
  std::mt19937 rng(41);
  // Uniform in the logarithm, because the positions are geometric: each interval then gets some
  // 390 of the probes. A uniform x would hardly ever reach the small intervals. exp(-17) is about
  // 4.1e-8, just below the first position.
  std::uniform_real_distribution<double> log_scale(-17.0, 0.0);
  for (int i = 0; i < 100000; ++i) probes.push_back(static_cast<float>(std::exp(log_scale(rng))));
  for (float x : probes) {
    if (x > 1.0f) continue;
    // ASSERT stops at the first mismatch instead of reporting thousands.
    ASSERT_EQ(velmora::sample_interval(x), velmora::sample_interval_by_bisection(x)) << x;
  }
}

// Holds one curve with its exact values at the sample positions, from which the tests work out
// what the fast curve must return. The dark segment ends near 0.1 / 0.2 * 10 * 0.05 / 600 =
// 0.00042 and the knee is at 0.1, so the samples cover all three segments.
struct SampledCurve {
  TMParams_perCase display{};
  HDR10PlusCurveParams curve{};
  // Written with = because braces around 256 would make a single element of that value.
  std::vector<float> samples = std::vector<float>(256);  // the exact curve at each position
  SampledCurve() {
    display.max_luminance = 600.0f;
    display.min_luminance = 0.05f;
    curve.knee_point_x = 0.1f;
    curve.knee_point_y = 0.2f;
    curve.num_bezier_curve_anchors = 9;
    const float anchors[] = {0.15f, 0.3f, 0.45f, 0.58f, 0.7f, 0.8f, 0.87f, 0.92f, 0.95f};
    for (int k = 0; k < 9; ++k) curve.bezier_curve_anchors[k] = anchors[k];
    nth_order_tone_mapping_curve(&display, 256, &curve, speedup_sample_positions,
                                 samples.data());
  }
  std::vector<float> fast(const std::vector<float>& in) const {
    std::vector<float> out(in.size());
    speedup_nth_order_tone_mapping_curve(&display, static_cast<unsigned>(in.size()), &curve,
                                         in.data(), out.data());
    return out;
  }
};

TEST(SpeedupCurve, SamplePositionsGiveTheExactCurve) {
  const SampledCurve s;
  const std::vector<float> in(speedup_sample_positions, speedup_sample_positions + 256);
  EXPECT_TRUE(same_bits(s.samples, s.fast(in)));
}

TEST(SpeedupCurve, BetweenSamplesOnTheStraightLine) {
  const SampledCurve s;
  std::vector<float> in;
  std::vector<double> expected;
  for (int i = 0; i < 255; ++i) {
    const double x0 = speedup_sample_positions[i], x1 = speedup_sample_positions[i + 1];
    for (double f : {0.25, 0.5, 0.9}) {
      in.push_back(static_cast<float>(x0 + f * (x1 - x0)));
      // The cast to float moves the input slightly, so its place in the interval is worked out
      // again from the value actually passed.
      const double along = (in.back() - x0) / (x1 - x0);
      expected.push_back(s.samples[i] + along * (s.samples[i + 1] - s.samples[i]));
    }
  }
  const std::vector<float> out = s.fast(in);
  for (size_t k = 0; k < in.size(); ++k)
    EXPECT_NEAR(out[k], expected[k], 1e-6 * std::fabs(expected[k]) + 1e-12) << in[k];
}

TEST(SpeedupCurve, AboveOneAndNaNGiveTheLastSample) {
  const SampledCurve s;
  const std::vector<float> out = s.fast({1.0f, std::nextafter(1.0f, 2.0f), 7.0f,
                                         std::numeric_limits<float>::infinity(),
                                         from_bits(0x7FC00000u), from_bits(0xFF800123u)});
  // NaN has no place among the samples, so it must share the result of inputs above 1, whatever
  // its sign or payload.
  for (float v : out) EXPECT_EQ(bits(v), bits(s.samples[255]));
}

TEST(SpeedupCurve, BelowTheFirstSampleContinuesTheFirstLine) {
  const SampledCurve s;
  const float* X = speedup_sample_positions;
  // The slope is taken in float, as the comparison below is bit for bit.
  const float slope = (s.samples[1] - s.samples[0]) / (X[1] - X[0]);
  const std::vector<float> in = {0.0f, -0.0f, 2e-8f, -0.5f};
  const std::vector<float> out = s.fast(in);
  for (size_t k = 0; k < in.size(); ++k)
    EXPECT_EQ(bits(out[k]), bits(s.samples[0] + slope * (in[k] - X[0]))) << in[k];
  EXPECT_NEAR(out[0], s.samples[0] - slope * 0.00000005f, 1e-12);
}

TEST(SpeedupCurve, BucketSearchEqualsBisectionEndToEnd) {
  const SampledCurve s;
  // The range reaches past both ends, and the special values bring in NaN and infinities as well.
  const std::vector<float> in = curve_test::mixed_floats(42, 4913, -0.1f, 1.1f);
  std::vector<float> expected(in.size());
  velmora::reference::speedup_nth_order_tone_mapping_curve(
      &s.display, static_cast<unsigned>(in.size()), &s.curve, in.data(), expected.data());
  EXPECT_TRUE(same_bits(expected, s.fast(in)));
}

}  // namespace
