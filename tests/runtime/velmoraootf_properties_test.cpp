// The OOTF module's curves on every real payload under tests/data/hdr10plus,
// decoded by the library's decoder and evaluated by the library's own curve,
// over displays from 100 to 10000 cd/m2.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "pipeline/scene_peak.h"
#include "pq_luminance.h"
#include "support/float_digest.h"
#include "support/golden.h"
#include "support/t35_fixtures.h"
#include "velmora/luminance_units.h"
#include "velmora/metadata.h"
#include "velmora/tone_curve.h"
#include "velmora/velmoraootf.h"

namespace {

struct RealFrame {
  std::string name;  // stream and payload line
  HDR10PlusParsedMetaData record;
  float scene;  // cd/m2, as the library passes it
  // The most any output may move, in ten-bit PQ codes, for the display
  // peak's own move (see NoOutputMovesMoreThanTwiceTheDisplaysPeak).
  double largest_move = 2.0;
};

// Every distinct decoded record of every stream.
const std::vector<RealFrame>& real_frames() {
  static const std::vector<RealFrame> frames = [] {
    std::vector<RealFrame> out;
    for (const std::string& stream : velmora_test::t35_fixture_streams()) {
      const auto payloads = velmora_test::t35_fixture(stream);
      for (size_t n = 0; n < payloads.size(); ++n) {
        const std::vector<uint8_t>& payload = payloads[n];
        RealFrame f{stream + ".t35.hex:" + std::to_string(n), {}, 0.0f};
        const int32_t status = decode_user_data_registered_itu_t_t35(
            payload.data(), static_cast<unsigned short>(payload.size()), &f.record);
        EXPECT_EQ(status, 0) << f.name;
        f.scene = velmora::normalised_to_cd_m2(velmora::scene_peak_of(f.record));
        const bool seen = std::any_of(out.begin(), out.end(), [&](const RealFrame& o) {
          return std::memcmp(&o.record, &f.record, sizeof f.record) == 0;
        });
        if (!seen) out.push_back(f);
      }
    }
    return out;
  }();
  return frames;
}

bool has_curve(const HDR10PlusParsedMetaData& r) {
  return r.tone_mapping_flag[0] == 1 && r.targeted_system_display_maximum_luminance > 0;
}

// 0, 1/2048, ..., 1: the curve's whole input range.
std::vector<float> input_grid(int steps) {
  std::vector<float> in(static_cast<size_t>(steps) + 1);
  for (int i = 0; i <= steps; ++i)
    in[static_cast<size_t>(i)] = static_cast<float>(i) / static_cast<float>(steps);
  return in;
}

HDR10PlusCurveParams module_curve(const RealFrame& f, float display) {
  HDR10PlusCurveParams c;
  std::memset(&c, 0x7F, sizeof c);
  get_adjusted_curve_params(&f.record, &c, display, f.scene);
  return c;
}

// The library's curve, on a display with a true black (no dark segment
// lift), so that the module's part is what is seen.
std::vector<float> evaluate(const HDR10PlusCurveParams& c, float display,
                            const std::vector<float>& in) {
  TMParams_perCase params{};
  params.max_luminance = display;
  params.min_luminance = 0.0f;
  std::vector<float> out(in.size());
  nth_order_tone_mapping_curve(&params, static_cast<unsigned>(in.size()), &c, in.data(),
                               out.data());
  return out;
}

std::vector<float> display_sweep(float from, float to, float ratio) {
  std::vector<float> d;
  for (float v = from; v <= to; v *= ratio) d.push_back(v);
  return d;
}

// Single-precision rounding of the library's Bernstein sum: near a flat top
// neighbouring outputs may differ by a few ulps either way (five seen at
// order 16, where a long shoulder ends flat), and the top itself may round
// an ulp above 1.
constexpr float kRounding = 8.0f * 1.1920929e-7f;

TEST(VelmoraOotfRealPayloads, ThereIsSomethingToCheck) {
  const auto& frames = real_frames();
  EXPECT_GE(frames.size(), 20u);
  int with_curve = 0, tone_mapped = 0;
  for (const auto& f : frames) {
    with_curve += has_curve(f.record);
    tone_mapped += f.scene > 100.0f;
  }
  EXPECT_GE(with_curve, 10);
  EXPECT_GE(tone_mapped, 5);
}

TEST(VelmoraOotfRealPayloads, CurvesAreFiniteBoundedMonotoneAndReachThePeak) {
  const std::vector<float> in = input_grid(2048);
  for (const auto& f : real_frames()) {
    std::vector<float> displays = display_sweep(100.0f, 10000.0f, 1.02f);
    displays.push_back(static_cast<float>(f.record.targeted_system_display_maximum_luminance));
    displays.push_back(f.scene);
    for (float display : displays) {
      if (!(display >= 100.0f && display <= 10000.0f)) continue;
      const std::vector<float> out = evaluate(module_curve(f, display), display, in);
      const std::string where = f.name + " at " + std::to_string(display);
      ASSERT_EQ(out.back(), 1.0f) << where;
      for (size_t i = 0; i < out.size(); ++i) {
        ASSERT_TRUE(std::isfinite(out[i]) && out[i] >= 0.0f && out[i] <= 1.0f + kRounding)
            << where << " input " << in[i] << " output " << out[i];
        if (i > 0) {
          ASSERT_GE(out[i], out[i - 1] - kRounding) << where << " input " << in[i] << " falls by " << (out[i - 1] - out[i]);
        }
      }
    }
  }
}

TEST(VelmoraOotfRealPayloads, MetadataCurveUnchangedAtItsTarget) {
  const std::vector<float> in = input_grid(2048);
  int checked = 0;
  for (const auto& f : real_frames()) {
    const float target = static_cast<float>(f.record.targeted_system_display_maximum_luminance);
    if (!has_curve(f.record) || !(target < f.scene)) continue;
    ++checked;
    SCOPED_TRACE(f.name);
    const HDR10PlusCurveParams c = module_curve(f, target);
    HDR10PlusCurveParams metadata{};
    metadata.knee_point_x = f.record.knee_point_x[0] / 4095.0f;
    metadata.knee_point_y = f.record.knee_point_y[0] / 4095.0f;
    metadata.num_bezier_curve_anchors = f.record.num_bezier_curve_anchors[0];
    for (int i = 0; i < metadata.num_bezier_curve_anchors; ++i)
      metadata.bezier_curve_anchors[i] = f.record.bezier_curve_anchors[0][i] / 1023.0f;
    EXPECT_EQ(c.knee_point_y, metadata.knee_point_y);
    EXPECT_EQ(c.num_bezier_curve_anchors, metadata.num_bezier_curve_anchors);
    EXPECT_EQ(std::memcmp(c.bezier_curve_anchors, metadata.bezier_curve_anchors,
                          sizeof c.bezier_curve_anchors),
              0);
    // The knee x may only have moved to where the library's top is exact.
    const std::vector<float> ours = evaluate(c, target, in);
    const std::vector<float> theirs = evaluate(metadata, target, in);
    const bool knee_kept = c.knee_point_x == metadata.knee_point_x;
    EXPECT_LE(std::fabs(c.knee_point_x - metadata.knee_point_x), 1056.0f / (1 << 24));
    for (size_t i = 0; i < in.size(); ++i) {
      if (knee_kept) {
        ASSERT_EQ(ours[i], theirs[i]) << in[i];
      } else {
        ASSERT_NEAR(ours[i], theirs[i], 1e-5f) << in[i];
      }
    }
  }
  EXPECT_GE(checked, 2);  // single-frame (knee kept), and ToS-s60 (knee 154 moved)
}

TEST(VelmoraOotfRealPayloads, IdentityAtAndAboveTheScenePeak) {
  const std::vector<float> in = input_grid(2048);
  int checked = 0;
  for (const auto& f : real_frames()) {
    if (!(f.scene > 0.0f)) continue;
    for (float display : {f.scene, std::nextafter(f.scene, INFINITY), 2.0f * f.scene, 10000.0f}) {
      if (display < f.scene) continue;
      ++checked;
      const std::vector<float> out = evaluate(module_curve(f, display), display, in);
      for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(out[i], in[i]) << f.name << " at " << display;
    }
  }
  EXPECT_GE(checked, 20);
}

// Largest change of any curve output between neighbouring values of a
// luminance swept in steps of `step`.
template <typename CurveAt>
float largest_step_change(float from, float to, float step, const std::vector<float>& in,
                          CurveAt curve_at) {
  float largest = 0.0f;
  std::vector<float> previous = curve_at(from);
  for (float v = from + step; v <= to; v += step) {
    std::vector<float> current = curve_at(v);
    for (size_t i = 0; i < in.size(); ++i)
      largest = std::max(largest, std::fabs(current[i] - previous[i]));
    previous.swap(current);
  }
  return largest;
}

// Strong curves, which the real streams lack, so that a step between the
// rules shows above the curves' own change: a target above the scene peak,
// one below it, and a knee at the end of the input range.
std::vector<RealFrame> crafted_frames() {
  auto frame = [](const char* name, uint32_t target, uint16_t kx, uint16_t ky,
                  std::vector<uint16_t> anchors, float scene) {
    RealFrame f{name, {}, scene};
    f.record.targeted_system_display_maximum_luminance = target;
    f.record.tone_mapping_flag[0] = 1;
    f.record.knee_point_x[0] = kx;
    f.record.knee_point_y[0] = ky;
    f.record.num_bezier_curve_anchors[0] = static_cast<uint8_t>(anchors.size());
    std::copy(anchors.begin(), anchors.end(), f.record.bezier_curve_anchors[0]);
    return f;
  };
  // A payload of the kind seen in the wild with its knee at 0.93 of the
  // range (slope 0.94 below it) and an average maxRGB of 0, and a steeper
  // one; a low knee; no curve at all with a zero average.
  RealFrame high_knee = frame("high knee", 600, 3808, 3580, {76, 250, 450, 650, 800, 920}, 1000.0f);
  RealFrame steep_high_knee =
      frame("steep high knee", 600, 3808, 3300, {150, 400, 600, 750, 880, 960}, 1000.0f);
  // The first payload of the ToS-s01 picture stream: a knee near black
  // whose Bezier segment leaves it at 0.68 of the linear segment's slope.
  RealFrame tos_s01 =
      frame("ToS-s01 frame 0", 400, 17, 64, {265, 666, 741, 800, 848, 887, 920, 945, 957}, 1444.5f);
  RealFrame no_curve = frame("no curve, zero average", 0, 0, 0, {}, 1000.0f);
  no_curve.record.tone_mapping_flag[0] = 0;
  RealFrame brightest_without_curve = frame("no curve, the brightest scene", 0, 0, 0, {}, 10000.0f);
  brightest_without_curve.record.tone_mapping_flag[0] = 0;
  brightest_without_curve.record.average_maxrgb[0] = 5000;
  // Far enough from the identity that no continuous path moves its
  // outputs at under twice the display peak's rate (the reasons are at
  // NoOutputMovesMoreThanTwiceTheDisplaysPeak).
  RealFrame target_above = frame("target above", 1000, 1500, 3000, {700, 900, 1000}, 600.0f);
  RealFrame knee_at_the_end = frame("knee at the end", 300, 4095, 2000, {}, 600.0f);
  target_above.largest_move = knee_at_the_end.largest_move = 2.3;
  return {target_above,
          frame("target below", 300, 1500, 3000, {700, 900, 1000}, 600.0f),
          knee_at_the_end,
          high_knee,
          steep_high_knee,
          frame("low knee", 400, 100, 300, {400, 600, 800, 900, 950, 1000}, 4000.0f),
          tos_s01,
          no_curve,
          brightest_without_curve};
}

// Continuous in both peaks: the changes are small and shrink with the step
// (a jump would not). Sweeps across every boundary between the rules: the
// target, the scene peak, and the start of the move to the identity.
TEST(VelmoraOotfContinuity, NoJumpAsEitherPeakSweeps) {
  const std::vector<float> in = input_grid(512);
  int checked = 0;
  std::vector<RealFrame> frames = real_frames();
  for (const RealFrame& f : crafted_frames()) frames.push_back(f);
  for (const auto& f : frames) {
    if (!(f.scene >= 100.0f)) continue;
    ++checked;
    SCOPED_TRACE(f.name);
    auto display_sweep_of = [&](float display) {
      return evaluate(module_curve(f, display), display, in);
    };
    const float coarse = f.scene / 256.0f;
    const float from = f.scene / 8.0f, to = f.scene * 1.05f;
    const float d1 = largest_step_change(from, to, coarse, in, display_sweep_of);
    const float d4 = largest_step_change(from, to, coarse / 4.0f, in, display_sweep_of);
    EXPECT_LT(d1, 0.05f);
    EXPECT_LT(d4, 0.35f * d1 + 1e-6f) << d1;

    // Frame to frame the scene peak moves under a fixed display. Near the
    // target rather than on it: where D = T = S the metadata curve, due at
    // D = T, meets the identity, due at D = S, and there the curve steps by
    // design.
    const float target = static_cast<float>(f.record.targeted_system_display_maximum_luminance);
    for (float display : {0.5f * f.scene, 0.9f * f.scene, 0.95f * target}) {
      if (!(display > 0.0f)) continue;
      auto scene_sweep_of = [&](float scene) {
        RealFrame g = f;
        g.scene = scene;
        return evaluate(module_curve(g, display), display, in);
      };
      const float s1 = largest_step_change(0.7f * f.scene, 1.3f * f.scene, coarse, in,
                                           scene_sweep_of);
      const float s4 = largest_step_change(0.7f * f.scene, 1.3f * f.scene, coarse / 4.0f, in,
                                           scene_sweep_of);
      EXPECT_LT(s1, 0.05f) << display;
      EXPECT_LT(s4, 0.35f * s1 + 1e-6f) << display << " " << s1;
    }
  }
  EXPECT_GE(checked, 8);
}

// What a viewer sees: absolute luminances in and out (cd/m2), through the
// library's normalisation: input min(L, P) / P with P = max(D, S), the
// curve's output times D.
std::vector<double> seen_on(const RealFrame& f, float display,
                            const std::vector<double>& luminances) {
  const double peak = std::max(display, f.scene);
  std::vector<float> in;
  for (double l : luminances) in.push_back(static_cast<float>(std::min(l, peak) / peak));
  const std::vector<float> out = evaluate(module_curve(f, display), display, in);
  std::vector<double> seen;
  for (float o : out) seen.push_back(static_cast<double>(o) * display);
  return seen;
}

// Luminances of the frame from black to its scene peak.
std::vector<double> scene_luminances(const RealFrame& f, int steps) {
  std::vector<double> l;
  for (int i = 1; i <= steps; ++i) l.push_back(static_cast<double>(f.scene) * i / steps);
  return l;
}

float target_of(const RealFrame& f) {
  return static_cast<float>(f.record.targeted_system_display_maximum_luminance);
}

std::vector<RealFrame> crafted_frames();

// Frames whose metadata curve a display from 100 cd/m2 up may show dimmer
// than its target: every real one, and the crafted strong curve and pure
// gain with a target below the scene peak. (A target above the scene peak
// shows the identity there, and below it the curve as made for the scene
// peak: the real one, ToS-s55, is the identity within 0.1 %, the crafted
// one is not and has no identity to keep.)
std::vector<RealFrame> frames_with_dimmer_displays() {
  std::vector<RealFrame> out;
  for (const auto& f : real_frames())
    if (has_curve(f.record) && f.scene > 100.0f && target_of(f) > 100.0f) out.push_back(f);
  for (const auto& f : crafted_frames())
    if (has_curve(f.record) && target_of(f) < f.scene) out.push_back(f);
  return out;
}

// Displays from T / 8 (at least 100 cd/m2) up to just below the target.
std::vector<float> displays_dimmer_than_the_target(const RealFrame& f) {
  std::vector<float> d = display_sweep(std::max(100.0f, target_of(f) / 8.0f), target_of(f), 1.02f);
  d.push_back(std::nextafter(target_of(f), 0.0f));
  return d;
}

// A level the target shows at up to `share` of the dimmer display's peak
// comes out between `lowest` and `highest` times what the target shows.
struct LevelRule {
  const char* what;
  double share;
  double lowest, highest;
};

TEST(VelmoraOotfDimmerDisplay, ShadowsAndMidTonesKeepTheirLevel) {
  const LevelRule rules[] = {
      {"shadows keep their level", 0.05, 0.9, 1.1},
      {"mid-tones lose at most half a stop", 0.25, 1.0 / std::sqrt(2.0), INFINITY},
  };
  int checked = 0;
  for (const auto& f : frames_with_dimmer_displays()) {
    SCOPED_TRACE(f.name);
    const std::vector<double> l = scene_luminances(f, 2048);
    const std::vector<double> at_target = seen_on(f, target_of(f), l);
    for (float display : displays_dimmer_than_the_target(f)) {
      const std::vector<double> seen = seen_on(f, display, l);
      for (const LevelRule& rule : rules) {
        for (size_t i = 0; i < l.size(); ++i) {
          if (!(at_target[i] > 0.0 && at_target[i] <= rule.share * display)) continue;
          ++checked;
          const double ratio = seen[i] / at_target[i];
          ASSERT_TRUE(ratio >= rule.lowest && ratio <= rule.highest)
              << rule.what << ": display " << display << " input " << l[i] << " cd/m2 gives "
              << seen[i] << ", " << at_target[i] << " at the target";
        }
      }
    }
  }
  EXPECT_GE(checked, 10000);
}

// Records without a curve name no target: the scene light is the
// reference. From 100 cd/m2 up to the scene peak, shadows show within 10 %
// of their own luminance and mid-tones lose at most half a stop.
TEST(VelmoraOotfDimmerDisplay, WithoutACurveShadowsAndMidTonesKeepTheSceneLight) {
  const LevelRule rules[] = {
      {"shadows keep their level", 0.05, 0.9, 1.1},
      {"mid-tones lose at most half a stop", 0.25, 1.0 / std::sqrt(2.0), 1.1},
  };
  std::vector<RealFrame> frames;
  for (const auto& f : real_frames())
    if (!has_curve(f.record) && f.scene > 100.0f) frames.push_back(f);
  for (const auto& f : crafted_frames())
    if (!has_curve(f.record)) frames.push_back(f);
  ASSERT_GE(frames.size(), 3u);
  int checked = 0;
  for (const auto& f : frames) {
    SCOPED_TRACE(f.name);
    const std::vector<double> l = scene_luminances(f, 2048);
    std::vector<float> displays = display_sweep(100.0f, f.scene, 1.02f);
    displays.push_back(std::nextafter(f.scene, 0.0f));
    for (float display : displays) {
      const std::vector<double> seen = seen_on(f, display, l);
      for (const LevelRule& rule : rules) {
        for (size_t i = 0; i < l.size(); ++i) {
          if (!(l[i] <= rule.share * display)) continue;
          ++checked;
          const double ratio = seen[i] / l[i];
          ASSERT_TRUE(ratio >= rule.lowest && ratio <= rule.highest)
              << rule.what << ": display " << display << " input " << l[i] << " cd/m2 gives "
              << seen[i];
        }
      }
    }
  }
  EXPECT_GE(checked, 10000);
}

// The highest anchor the module gives a shaped curve (1 - 1 / 1024).
constexpr double kHighestAnchor = 1.0 - 1.0 / 1024.0;

// Slope of the Bezier segment as it leaves the knee over the linear
// segment's, from the record: ((1 - Ky) n P1 / (1 - Kx)) / (Ky / Kx).
double knee_slope_ratio(double kx, double ky, int order, double p1) {
  return ((1.0 - ky) * order * p1 / (1.0 - kx)) / (ky / kx);
}

// The knee's kink on displays from T / 8 to T: where the knee keeps its
// input, the curve leaves it at the metadata curve's slope ratio, to within
// 20 %. (Where the knee slid down its line, the kink stays at the old
// knee's input, inside the Bezier segment, and the new knee is smooth.)
// Where the shadows' kept gain makes the linear segment so steep that no
// segment of the record's form leaves as steeply (order 16 with P1 at the
// highest anchor is about the steepest), it takes that steepest leave.
TEST(VelmoraOotfDimmerDisplay, TheKneeKeepsTheMetadataCurvesKink) {
  int checked = 0, at_the_limit = 0;
  for (const auto& f : frames_with_dimmer_displays()) {
    const HDR10PlusParsedMetaData& r = f.record;
    const double kx = r.knee_point_x[0] / 4095.0, ky = r.knee_point_y[0] / 4095.0;
    if (!(kx > 0.0 && ky < 1.0 && r.num_bezier_curve_anchors[0] > 0)) continue;
    SCOPED_TRACE(f.name);
    const double own = knee_slope_ratio(kx, ky, r.num_bezier_curve_anchors[0] + 1,
                                        r.bezier_curve_anchors[0][0] / 1023.0);
    std::vector<float> displays = display_sweep(target_of(f) / 8.0f, target_of(f), 1.02f);
    for (float display : displays) {
      const HDR10PlusCurveParams c = module_curve(f, display);
      if (std::fabs(c.knee_point_x - kx) > 1056.0 / (1 << 24)) continue;
      const int order = c.num_bezier_curve_anchors + 1;
      const double ratio =
          knee_slope_ratio(c.knee_point_x, c.knee_point_y, order, c.bezier_curve_anchors[0]);
      const double steepest = knee_slope_ratio(c.knee_point_x, c.knee_point_y, 16, kHighestAnchor);
      ++checked;
      EXPECT_LE(ratio, 1.2 * own) << display;
      if (steepest < 0.8 * own) {
        ++at_the_limit;
        EXPECT_EQ(order, 16) << display;
        EXPECT_EQ(c.bezier_curve_anchors[0], static_cast<float>(kHighestAnchor)) << display;
      } else {
        EXPECT_GE(ratio, 0.8 * own) << display;
      }
    }
  }
  EXPECT_GE(checked, 100);
  EXPECT_GE(at_the_limit, 1);  // ToS-s01 near T / 8
}

TEST(VelmoraOotfDimmerDisplay, HighlightsTakeTheCompressionAndReachThePeak) {
  int checked = 0;
  for (const auto& f : frames_with_dimmer_displays()) {
    SCOPED_TRACE(f.name);
    const std::vector<double> l = scene_luminances(f, 2048);
    const std::vector<double> at_target = seen_on(f, target_of(f), l);
    for (float display : displays_dimmer_than_the_target(f)) {
      if (!(display < f.scene)) continue;
      ++checked;
      const std::vector<double> seen = seen_on(f, display, l);
      // A pure gain whose top stays below this display's peak is shown as
      // the target shows it: every level keeps its luminance, and the curve
      // reaches the peak only on displays at or below its top.
      if (at_target.back() < display) {
        for (size_t i = 0; i < l.size(); ++i)
          ASSERT_NEAR(seen[i], at_target[i], 1e-5 * display) << display << " input " << l[i];
        continue;
      }
      // The display's peak at the scene peak and only there: no flat top
      // below it. Never brighter than the target shows a level, to within
      // what the Bezier segment's fit leaves: 0.1 % on the real curves (the
      // shadows of ToS-s55's curve lie that far above the identity its
      // target shows), 3.2 % just above the slid knee of the crafted curve
      // whose Bezier segment leaves its knee at less than half the linear
      // segment's slope.
      const double brighter = f.name.find(".t35.hex:") != std::string::npos ? 2e-3 : 3.5e-2;
      ASSERT_EQ(seen.back(), display);
      for (size_t i = 0; i + 1 < l.size(); ++i) {
        ASSERT_LT(seen[i], display) << display << " input " << l[i];
        ASSERT_LE(seen[i], at_target[i] * (1.0 + brighter)) << display << " input " << l[i];
      }
    }
  }
  EXPECT_GE(checked, 100);
}

double ten_bit_pq(double luminance) { return 1023.0 * velmoraootf::pq_code(luminance); }

// 0 and 256 luminances spaced evenly in log from 0.01 to 10100 cd/m2, past
// the brightest display swept.
std::vector<double> luminances_on_a_log_scale() {
  std::vector<double> l = {0.0};
  for (int i = 0; i < 256; ++i) l.push_back(0.01 * std::pow(1.01e6, i / 255.0));
  return l;
}

// The largest change of any output, in ten-bit PQ codes, when the display's
// peak moves by 1 %, over every payload and display from 100 to 10000
// cd/m2: 1.756 codes before the dimmer-display rule kept the shadows (on
// single-frame, in the move to the identity between the target and the
// scene peak, which that rule left alone).
constexpr double kLargestChangeForOnePercent = 1.76;

TEST(VelmoraOotfContinuity, OnePercentOfTheDisplaysPeakMovesAnOutputLittle) {
  const std::vector<double> l = luminances_on_a_log_scale();
  double largest = 0.0;
  std::string where;
  for (const auto& f : real_frames()) {
    float display = 100.0f;
    std::vector<double> previous = seen_on(f, display, l);
    while (display <= 10000.0f) {
      display *= 1.01f;
      std::vector<double> current = seen_on(f, display, l);
      for (size_t i = 0; i < l.size(); ++i) {
        const double change = std::fabs(ten_bit_pq(current[i]) - ten_bit_pq(previous[i]));
        if (change > largest) {
          largest = change;
          where = f.name + " at " + std::to_string(display) + ", input " + std::to_string(l[i]);
        }
      }
      previous.swap(current);
    }
  }
  EXPECT_LE(largest, kLargestChangeForOnePercent) << where;
}

// A change of the display's peak moves no output, in ten-bit PQ codes, by
// more than twice what it moves the peak itself: 1 % steps from 100 to
// 10000 cd/m2, over every payload and the crafted ones. Two crafted curves
// are far enough from the identity that no continuous path keeps that:
// - the pure gain tops out at 146 cd/m2 on its 300 cd/m2 target and must
//   show 600 at the scene peak, 600 cd/m2: a factor of 4.1 in light for a
//   factor of 2 in the display's peak, more than twice it on average;
// - the target above the scene peak doubles the shadows, and the level up
//   to which they keep their luminance (the display's peak times display /
//   scene) moves with the square of the display's peak, so an input just
//   at that level moves at about twice the peak's rate in light, a little
//   more in PQ codes.
// Those two allow 2.3.

TEST(VelmoraOotfContinuity, NoOutputMovesMoreThanTwiceTheDisplaysPeak) {
  const std::vector<double> l = luminances_on_a_log_scale();
  std::vector<RealFrame> frames = real_frames();
  for (const RealFrame& f : crafted_frames()) frames.push_back(f);
  for (const auto& f : frames) {
    double largest = 0.0;
    std::string where;
    float display = 100.0f;
    std::vector<double> previous = seen_on(f, display, l);
    while (display <= 10000.0f) {
      const float before = display;
      display *= 1.01f;
      std::vector<double> current = seen_on(f, display, l);
      const double peak_move = ten_bit_pq(display) - ten_bit_pq(before);
      for (size_t i = 0; i < l.size(); ++i) {
        const double times = std::fabs(ten_bit_pq(current[i]) - ten_bit_pq(previous[i])) / peak_move;
        if (times > largest) {
          largest = times;
          where = "from " + std::to_string(before) + " cd/m2, input " + std::to_string(l[i]);
        }
      }
      previous.swap(current);
    }
    EXPECT_LE(largest, f.largest_move) << f.name << " " << where;
  }
}

TEST(VelmoraOotfRealPayloads, SameCurvesOnEveryArchitecture) {
  const std::vector<float> in = input_grid(256);
  velmora_test::FloatDigest digest;
  for (const auto& f : real_frames()) {
    for (float display : display_sweep(100.0f, 10000.0f, 1.1f)) {
      const HDR10PlusCurveParams c = module_curve(f, display);
      digest.add(&c.knee_point_x, 2);
      digest.add_word(c.num_bezier_curve_anchors);
      digest.add(c.bezier_curve_anchors, 15);
      const std::vector<float> out = evaluate(c, display, in);
      digest.add(out.data(), out.size());
    }
  }
  velmora_test::expect_golden("velmoraootf.golden", "real_payloads", digest.hex());
}

}  // namespace
