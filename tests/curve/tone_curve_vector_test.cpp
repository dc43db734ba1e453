// The curve's four-lane path against its element-by-element definition,
// bit for bit: every Bezier order and segment layout, hostile inputs,
// every tail length and alignment, in place and overlapping arrays.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "curve/float_samples.h"
#include "curve/reference.h"
#include "velmora/tone_curve.h"

namespace {

using curve_test::from_bits;
using curve_test::mixed_floats;
using curve_test::same_bits;

struct Case {
  std::string name;
  TMParams_perCase display;
  HDR10PlusCurveParams curve;
};

// Every anchor count the record can hold, the counts beyond it, and the
// knee layouts that switch segments off or move them.
std::vector<Case> cases() {
  std::mt19937 rng(31);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const struct {
    const char* name;
    float max_luminance, min_luminance, knee_x, knee_y;
  } layouts[] = {
      {"typical", 600, 0.05f, 0.2f, 0.35f},     {"black_0", 1000, 0, 0.3f, 0.45f},
      {"knee_x_0", 500, 0.05f, 0, 0.1f},        {"knee_x_1", 500, 0.05f, 1, 0.8f},
      {"knee_y_0", 500, 0.05f, 0.25f, 0},       {"dark_past_knee", 100, 2, 0.1f, 0.15f},
      {"all_dark", 100, 16, 0.1f, 0.15f},       {"knee_origin", 1000, 0, 0, 0},
  };
  std::vector<Case> all;
  for (const auto& l : layouts) {
    for (int count : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 200, 255}) {
      Case c{std::string(l.name) + "_anchors_" + std::to_string(count), {}, {}};
      c.display.max_luminance = l.max_luminance;
      c.display.min_luminance = l.min_luminance;
      c.curve.knee_point_x = l.knee_x;
      c.curve.knee_point_y = l.knee_y;
      c.curve.num_bezier_curve_anchors = static_cast<uint8_t>(count);
      for (float& a : c.curve.bezier_curve_anchors) a = unit(rng);
      all.push_back(c);
    }
  }
  return all;
}

std::vector<float> reference_curve(const Case& c, const std::vector<float>& in) {
  std::vector<float> out(in.size());
  velmora::reference::nth_order_tone_mapping_curve(&c.display, static_cast<unsigned>(in.size()),
                                                   &c.curve, in.data(), out.data());
  return out;
}

// The knee and the dark threshold with their neighbours: the inputs where
// a lane picks its segment by a single comparison.
std::vector<float> segment_edges(const Case& c) {
  const float r = c.display.min_luminance / c.display.max_luminance;
  const float kx = c.curve.knee_point_x, ky = c.curve.knee_point_y;
  const float threshold = ky != 0.0f ? (kx / ky) * (r * 10.0f) : 0.0f;
  std::vector<float> edges;
  for (float edge : {kx, threshold})
    for (float x : {std::nextafter(edge, -1.0f), edge, std::nextafter(edge, 2.0f)})
      edges.push_back(x);
  return edges;
}

TEST(ToneCurveVector, EqualsElementwiseForEveryOrderAndLayout) {
  uint32_t seed = 1;
  for (const Case& c : cases()) {
    std::vector<float> in = mixed_floats(seed++, 1027);
    for (float x : segment_edges(c)) in.insert(in.begin() + seed % 1000, x);
    std::vector<float> out(in.size());
    nth_order_tone_mapping_curve(&c.display, static_cast<unsigned>(in.size()), &c.curve,
                                 in.data(), out.data());
    EXPECT_TRUE(same_bits(reference_curve(c, in), out)) << c.name;
  }
}

TEST(ToneCurveVector, EqualsElementwiseWithHostileParameters) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan_a = from_bits(0x7FC0ABCDu), nan_b = from_bits(0xFFC01234u);
  std::vector<Case> hostile = cases();
  hostile.resize(19);  // the typical layout, every anchor count
  size_t k = 0;
  for (Case& c : hostile) {
    switch (k++ % 6) {
      case 0: c.curve.bezier_curve_anchors[0] = nan_a; break;
      case 1: c.curve.knee_point_x = nan_b; break;
      case 2: c.curve.knee_point_y = nan_a; break;
      case 3: c.display.min_luminance = nan_b; break;
      case 4: c.curve.bezier_curve_anchors[k % 15] = inf; break;
      case 5: c.display.max_luminance = 0; break;
    }
    const std::vector<float> in = mixed_floats(static_cast<uint32_t>(100 + k), 515);
    std::vector<float> out(in.size());
    nth_order_tone_mapping_curve(&c.display, static_cast<unsigned>(in.size()), &c.curve,
                                 in.data(), out.data());
    EXPECT_TRUE(same_bits(reference_curve(c, in), out)) << c.name << " variant " << (k - 1) % 6;
  }
}

TEST(ToneCurveVector, EveryTailLengthAndAlignmentWritesOnlyItsOutputs) {
  const Case c = cases()[15];  // typical, 15 anchors
  const std::vector<float> source = mixed_floats(7, 64);
  for (size_t offset = 0; offset < 4; ++offset) {
    for (size_t count = 0; count <= 21; ++count) {
      const std::vector<float> in(source.begin() + offset, source.begin() + offset + count);
      std::vector<float> expected = reference_curve(c, in);
      // The outputs sit at an offset of their own inside a guarded buffer.
      std::vector<float> buffer(count + 8, -5.0f);
      nth_order_tone_mapping_curve(&c.display, static_cast<unsigned>(count), &c.curve,
                                   source.data() + offset, buffer.data() + 3 + offset % 2);
      const std::vector<float> written(buffer.begin() + 3 + offset % 2,
                                       buffer.begin() + 3 + offset % 2 + count);
      EXPECT_TRUE(same_bits(expected, written)) << "offset " << offset << " count " << count;
      for (size_t i = 0; i < buffer.size(); ++i) {
        if (i < 3 + offset % 2 || i >= 3 + offset % 2 + count) {
          EXPECT_EQ(buffer[i], -5.0f) << "offset " << offset << " count " << count << " at " << i;
        }
      }
    }
  }
}

TEST(ToneCurveVector, InPlaceAndOverlappingArraysKeepElementOrder) {
  const Case c = cases()[9];  // typical, 9 anchors
  // (input start, output start) inside one buffer: in place, outputs ahead
  // of the inputs (each output becomes a later input), outputs behind.
  const struct {
    size_t in, out;
  } layouts[] = {{0, 0}, {0, 1}, {0, 3}, {0, 4}, {0, 9}, {1, 0}, {5, 0}};
  const unsigned count = 203;
  for (const auto& l : layouts) {
    std::vector<float> expected = mixed_floats(8, count + 16, 0.0f, 1.0f);
    std::vector<float> actual = expected;
    velmora::reference::nth_order_tone_mapping_curve(&c.display, count, &c.curve,
                                                     expected.data() + l.in,
                                                     expected.data() + l.out);
    nth_order_tone_mapping_curve(&c.display, count, &c.curve, actual.data() + l.in,
                                 actual.data() + l.out);
    EXPECT_TRUE(same_bits(expected, actual)) << "in +" << l.in << " out +" << l.out;
  }
}

}  // namespace
