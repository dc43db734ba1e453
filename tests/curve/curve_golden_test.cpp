// Digests of curve outputs for a table of curves and displays, recorded
// once and checked on every architecture: the exact curve, the fast curve
// and the plane steps of a LUT around them must give the same bits on
// x86-64 and AArch64, vector paths and element-by-element alike.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "curve/float_samples.h"
#include "curve/reference.h"
#include "support/float_digest.h"
#include "support/golden.h"
#include "velmora/lut_steps.h"
#include "velmora/tone_curve.h"

namespace {

struct GoldenCase {
  const char* name;
  float max_luminance, min_luminance;
  float knee_x, knee_y;
  int anchor_count;  // as stored in the record
  std::vector<float> anchors;
};

std::vector<float> over_1023(std::vector<int> codes) {
  std::vector<float> anchors;
  for (int code : codes) anchors.push_back(static_cast<float>(code) / 1023.0f);
  return anchors;
}

std::vector<GoldenCase> golden_cases() {
  return {
      // The curve of a real one-frame HDR10+ sample stream (hdr10plus_tool's
      // test assets, MIT): knee (164, 240) of 4095, nine anchors of 1023,
      // shown on its 400 cd/m2 target.
      {"sample_stream_400", 400, 0.05f, 164.0f / 4095.0f, 240.0f / 4095.0f, 9,
       over_1023({143, 298, 447, 592, 731, 864, 891, 917, 938})},
      {"typical_600", 600, 0.05f, 0.2f, 0.35f, 5, {0.45f, 0.62f, 0.77f, 0.88f, 0.95f}},
      {"order_16_1000", 1000, 0.005f, 0.04f, 0.06f, 15,
       over_1023({70, 140, 210, 280, 350, 420, 490, 560, 630, 700, 770, 840, 910, 960, 1000})},
      {"no_anchors_1000", 1000, 0.2f, 0.5f, 0.6f, 0, {}},
      {"knee_origin_4000", 4000, 0, 0, 0, 3, {0.3f, 0.6f, 0.9f}},
      {"knee_one_800", 800, 0.1f, 1, 0.9f, 2, {0.5f, 0.7f}},
      {"dark_past_knee_100", 100, 2, 0.1f, 0.15f, 1, {0.5f}},
      {"order_zero_500", 500, 0.05f, 0.3f, 0.4f, 255, {}},
      {"ootf_default_300", 300, 0.02f, 0.015f, 0.5f, 15,
       {0.04f, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
  };
}

struct Curve {
  TMParams_perCase display{};
  HDR10PlusCurveParams params{};
  explicit Curve(const GoldenCase& c) {
    display.max_luminance = c.max_luminance;
    display.min_luminance = c.min_luminance;
    display.grid_size = 17;
    params.knee_point_x = c.knee_x;
    params.knee_point_y = c.knee_y;
    params.num_bezier_curve_anchors = static_cast<uint8_t>(c.anchor_count);
    for (size_t k = 0; k < c.anchors.size(); ++k) params.bezier_curve_anchors[k] = c.anchors[k];
  }
};

// 4096 steps over [0, 1] and the inputs outside it that a LUT can bring.
std::vector<float> curve_inputs() {
  std::vector<float> in;
  for (int i = 0; i < 4096; ++i) in.push_back(static_cast<float>(i) / 4095.0f);
  for (float x : {-0.05f, -0.0f, 1e-9f, 1.5f, std::numeric_limits<float>::infinity(),
                  std::numeric_limits<float>::quiet_NaN()})
    in.push_back(x);
  return in;
}

// NaN would make the digests depend on the architecture, whose default
// NaNs differ in sign: the table keeps to finite outputs.
std::string digest_of(const std::vector<float>& values) {
  for (float v : values) EXPECT_FALSE(std::isnan(v));
  velmora_test::FloatDigest d;
  d.add(values.data(), values.size());
  return d.hex();
}

// A 17^3 lattice in linear light up to 1.3 times the peak, with a few
// negative components, taken through the LUT steps around the curve:
// clamp to the peak, normalise, maxRGB, curve, ratio.
std::string lut_steps_digest(const Curve& c, bool reference) {
  const unsigned n = 17, m = n * n * n;
  const float peak = 0.4f;
  std::vector<float> planes_data[3];
  for (auto& p : planes_data) p.resize(m);
  for (unsigned i = 0; i < m; ++i) {
    const unsigned coords[3] = {i % n, (i / n) % n, i / (n * n)};
    for (int k = 0; k < 3; ++k) {
      const float step = static_cast<float>(coords[k]) / static_cast<float>(n - 1);
      planes_data[k][i] = step * step * (1.3f * peak) - (coords[k] == 1 ? 0.001f : 0.0f);
    }
  }
  float* planes[3] = {planes_data[0].data(), planes_data[1].data(), planes_data[2].data()};
  std::vector<float> max_rgb(m), curve_out(m);
  namespace ref = velmora::reference;
  (reference ? ref::hard_clip_dumb : hard_clip_dumb)(planes, peak, m);
  (reference ? ref::rgb_scale_with_clipping : rgb_scale_with_clipping)(planes, 1.0f / peak, m);
  (reference ? ref::adaptive_luminance_mix : adaptive_luminance_mix)(m, planes, nullptr,
                                                                     max_rgb.data());
  (reference ? ref::nth_order_tone_mapping_curve : nth_order_tone_mapping_curve)(
      &c.display, m, &c.params, max_rgb.data(), curve_out.data());
  (reference ? ref::apply_tone_mapping_output_input_ratio
             : apply_tone_mapping_output_input_ratio)(&c.display, m, max_rgb.data(),
                                                      curve_out.data(), planes);
  std::vector<float> all;
  for (auto& p : planes_data) all.insert(all.end(), p.begin(), p.end());
  return digest_of(all);
}

class CurveGolden : public ::testing::Test {
 protected:
  void check(const std::string& name, const std::string& actual) const {
    velmora_test::expect_golden("curve.golden", name, actual);
  }
};

TEST_F(CurveGolden, ExactCurve) {
  const std::vector<float> in = curve_inputs();
  for (const GoldenCase& g : golden_cases()) {
    const Curve c(g);
    std::vector<float> out(in.size()), reference(in.size());
    nth_order_tone_mapping_curve(&c.display, static_cast<unsigned>(in.size()), &c.params,
                                 in.data(), out.data());
    velmora::reference::nth_order_tone_mapping_curve(
        &c.display, static_cast<unsigned>(in.size()), &c.params, in.data(), reference.data());
    EXPECT_TRUE(curve_test::same_bits(reference, out)) << g.name;
    check(std::string("curve.") + g.name, digest_of(out));
  }
}

TEST_F(CurveGolden, FastCurve) {
  const std::vector<float> in = curve_inputs();
  for (const GoldenCase& g : golden_cases()) {
    const Curve c(g);
    std::vector<float> out(in.size());
    speedup_nth_order_tone_mapping_curve(&c.display, static_cast<unsigned>(in.size()), &c.params,
                                         in.data(), out.data());
    check(std::string("fast.") + g.name, digest_of(out));
  }
}

TEST_F(CurveGolden, LutSteps) {
  for (const GoldenCase& g : golden_cases()) {
    const Curve c(g);
    const std::string digest = lut_steps_digest(c, false);
    EXPECT_EQ(lut_steps_digest(c, true), digest) << g.name;
    check(std::string("lut_steps.") + g.name, digest);
  }
}

}  // namespace
