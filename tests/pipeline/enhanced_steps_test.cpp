// The enhanced picture's per-point steps on records built field by field:
// range, monotone grey, the standard curve below the shoulder, identity
// where the display reaches the frame's light, continuity in the display's
// peak, hue kept above the peak, and the same bits however many points a
// call takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bindings/bound_frame_modules.h"
#include "pipeline/frame_plan.h"

namespace {

using velmora::FramePlan;
using velmora::PictureMode;

velmora::FrameModules bound_modules() { return velmora::bound_frame_modules(); }

// maxSCL and percentiles in cd/m2; a curve when `knee` is given.
HDR10PlusParsedMetaData record(double maxscl, double p95, double p99, uint32_t target = 0, bool curve = false) {
  HDR10PlusParsedMetaData m;
  std::memset(&m, 0, sizeof m);
  for (int c = 0; c < 3; ++c) m.maxscl[0][c] = static_cast<uint32_t>(maxscl * 10);
  m.average_maxrgb[0] = static_cast<uint32_t>(p99);
  const uint8_t percentages[] = {1, 5, 10, 25, 50, 75, 90, 95, 99};
  const double values[] = {0.1, maxscl * 0.8, 100, p95 / 100, p95 / 20, p95 / 5, p95 / 2, p95, p99};
  m.num_distribution_maxrgb_percentiles[0] = 9;
  for (int i = 0; i < 9; ++i) {
    m.distribution_maxrgb_percentages[0][i] = percentages[i];
    m.distribution_maxrgb_percentiles[0][i] = static_cast<uint32_t>(i == 2 ? values[i] : values[i] * 10);
  }
  m.targeted_system_display_maximum_luminance = target;
  if (curve) {
    m.tone_mapping_flag[0] = 1;
    m.knee_point_x[0] = 17;
    m.knee_point_y[0] = 64;
    const uint16_t anchors[] = {265, 666, 741, 800, 848, 887, 920, 945, 957};
    m.num_bezier_curve_anchors[0] = 9;
    for (int i = 0; i < 9; ++i) m.bezier_curve_anchors[0][i] = anchors[i];
  }
  return m;
}

struct Case {
  const char* name;
  HDR10PlusParsedMetaData meta;
  float display;
};

std::vector<Case> cases() {
  return {
      {"ToS-s01-like curve on its target", record(1783, 466.8, 1444.5, 400, true), 400.0f},
      {"ToS-s01-like curve on a dim display", record(1783, 466.8, 1444.5, 400, true), 100.0f},
      {"no curve, bright scene", record(4000, 800, 2000), 600.0f},
      {"display above the scene peak, light above it", record(900, 100, 300), 600.0f},
      {"display above everything", record(400, 100, 300), 1000.0f},
  };
}

TMParams_perCase display(float peak, float black = 0.0f) {
  TMParams_perCase p{};
  p.max_luminance = peak;
  p.min_luminance = black;
  p.grid_size = 17;
  return p;
}

// The steps over `codes` (R, G, B interleaved, 12-bit PQ scale).
std::vector<float> steps(const TMParams_perCase& params, const FramePlan& plan, const std::vector<float>& codes) {
  const size_t n = codes.size() / 3;
  std::vector<float> r(n), g(n), b(n), scratch(2 * n);
  for (size_t i = 0; i < n; ++i) {
    r[i] = codes[3 * i];
    g[i] = codes[3 * i + 1];
    b[i] = codes[3 * i + 2];
  }
  float* planes[3] = {r.data(), g.data(), b.data()};
  velmora::apply_frame_steps(bound_modules(), params, plan, planes, static_cast<uint32_t>(n), scratch.data(),
                             scratch.data() + n);
  std::vector<float> out(3 * n);
  for (size_t i = 0; i < n; ++i) {
    out[3 * i] = r[i];
    out[3 * i + 1] = g[i];
    out[3 * i + 2] = b[i];
  }
  return out;
}

std::vector<float> grey_codes() {
  std::vector<float> codes;
  for (int c = 0; c <= 4095; ++c)
    for (int k = 0; k < 3; ++k) codes.push_back(static_cast<float>(c));
  return codes;
}

// Codes over the whole cube, from a fixed generator.
std::vector<float> cube_codes(size_t n) {
  std::vector<float> codes(3 * n);
  uint32_t state = 12345;
  for (float& c : codes) {
    state = state * 1664525u + 1013904223u;
    c = static_cast<float>(state >> 8) / static_cast<float>(1u << 24) * 4095.0f;
  }
  return codes;
}

TEST(EnhancedSteps, GreyRisesToAtMostThePeakAndEveryOutputIsInRange) {
  for (const Case& c : cases()) {
    const TMParams_perCase params = display(c.display, 0.05f);
    const FramePlan plan = velmora::plan_frame(bound_modules(), params, c.meta, PictureMode::enhanced);
    const std::vector<float> grey = steps(params, plan, grey_codes());
    // Monotone up to the last bit's rounding where the band meets the peak.
    for (size_t i = 1; i < grey.size() / 3; ++i) {
      ASSERT_GE(grey[3 * i], grey[3 * (i - 1)] * (1.0f - 1e-6f)) << c.name << " code " << i;
      ASSERT_LE(grey[3 * i], 1.0f) << c.name;
    }
    const std::vector<float> cube = steps(params, plan, cube_codes(20000));
    for (float v : cube) {
      ASSERT_TRUE(std::isfinite(v)) << c.name;
      ASSERT_GE(v, 0.0f) << c.name;
      ASSERT_LE(v, 1.0f) << c.name;
    }
  }
}

// Below the shoulder a grey shows what the standard steps show it; a
// display at or above the frame's brightest light shows every grey as it
// is (the identity), and the shoulder is none.
TEST(EnhancedSteps, KeepsTheStandardCurveBelowTheShoulder) {
  for (const Case& c : cases()) {
    const TMParams_perCase params = display(c.display);
    const FramePlan standard = velmora::plan_frame(bound_modules(), params, c.meta, PictureMode::standard);
    const FramePlan enhanced = velmora::plan_frame(bound_modules(), params, c.meta, PictureMode::enhanced);
    const std::vector<float> a = steps(params, standard, grey_codes()), b = steps(params, enhanced, grey_codes());
    const float kept = enhanced.enhanced.shoulder.knee_level;
    size_t compared = 0;
    for (size_t i = 0; i < a.size(); i += 3) {
      if (!(a[i] < kept * 0.999f)) continue;
      ASSERT_NEAR(b[i], a[i], 2e-5f * a[i] + 1e-7f) << c.name << " code " << i / 3;
      ++compared;
    }
    EXPECT_GT(compared, 2000u) << c.name;
  }
  // The display above the frame's brightest light: the knee above it.
  const Case all = cases().back();
  const FramePlan plan = velmora::plan_frame(bound_modules(), display(all.display), all.meta, PictureMode::enhanced);
  EXPECT_GT(plan.enhanced.shoulder.knee_level * all.display, 400.0f);
}

// Light above the peak keeps its gradation: a band of PQ codes below the
// display's peak, where the standard steps clip it flat.
TEST(EnhancedSteps, RollsOffLightAboveThePeak) {
  const Case c = cases()[1];
  const TMParams_perCase params = display(c.display);
  const FramePlan plan = velmora::plan_frame(bound_modules(), params, c.meta, PictureMode::enhanced);
  const FramePlan standard = velmora::plan_frame(bound_modules(), params, c.meta, PictureMode::standard);
  // Greys of 1600 and 1750 cd/m2, between the scene peak and maxSCL.
  const std::vector<float> codes = {3289.0f, 3289.0f, 3289.0f, 3330.0f, 3330.0f, 3330.0f};
  const std::vector<float> e = steps(params, plan, codes), s = steps(params, standard, codes);
  EXPECT_EQ(s[0], s[3]);
  EXPECT_LT(e[0], e[3]);
  EXPECT_LT(e[3], 1.0f);
}

// A small change of the display's peak moves no output far.
TEST(EnhancedSteps, ContinuousInTheDisplaysPeak) {
  const std::vector<float> codes = cube_codes(4000);
  for (const Case& c : cases()) {
    const TMParams_perCase a = display(c.display), b = display(c.display * 1.001f);
    const std::vector<float> x = steps(a, velmora::plan_frame(bound_modules(), a, c.meta, PictureMode::enhanced), codes);
    const std::vector<float> y = steps(b, velmora::plan_frame(bound_modules(), b, c.meta, PictureMode::enhanced), codes);
    double worst = 0;
    for (size_t i = 0; i < x.size(); ++i) worst = std::fmax(worst, std::fabs(x[i] - y[i]));
    EXPECT_LT(worst, 0.01) << c.name;
  }
}

// Statistics that put the frame's brightest light just under the
// display's peak (ToS-s07's with maxSCL 0: the distribution's top comes
// out at 85 cd/m2 on a 100 cd/m2 display, while the neon runs to
// thousands) press no more of the light into the last codes under the
// peak than the frame's own statistics do. A knee at the level that top
// shows took four times the share there.
TEST(EnhancedSteps, UnderstatedLightUnderThePeakIsPressedNoHarderThanTheTrueStatistics) {
  const TMParams_perCase params = display(100.0f);
  const HDR10PlusParsedMetaData own = record(551, 3.5, 49.1), understated = record(0, 3.5, 49.1);
  // Within half a 10-bit code of the peak at 100 cd/m2.
  constexpr float kAtThePeak = 0.995f;
  const auto greys_at_the_peak = [&](const HDR10PlusParsedMetaData& meta) {
    const FramePlan plan = velmora::plan_frame(bound_modules(), params, meta, PictureMode::enhanced);
    const std::vector<float> grey = steps(params, plan, grey_codes());
    size_t at = 0;
    for (size_t i = 0; i < grey.size(); i += 3) at += grey[i] >= kAtThePeak;
    return at;
  };
  const size_t true_share = greys_at_the_peak(own);
  ASSERT_GT(true_share, 0u);
  EXPECT_LE(greys_at_the_peak(understated), true_share * 6 / 5);
}

// One call over many points, or one call a point: the same bits (the
// entry's lattice and the tool's pixels take the steps in calls of any
// size).
TEST(EnhancedSteps, SameBitsHoweverThePointsAreGrouped) {
  const Case c = cases()[1];
  const TMParams_perCase params = display(c.display);
  const FramePlan plan = velmora::plan_frame(bound_modules(), params, c.meta, PictureMode::enhanced);
  const std::vector<float> codes = cube_codes(203);
  const std::vector<float> whole = steps(params, plan, codes);
  for (size_t i = 0; i < 203; i += 1) {
    const std::vector<float> one(codes.begin() + 3 * i, codes.begin() + 3 * i + 3);
    const std::vector<float> alone = steps(params, plan, one);
    for (int k = 0; k < 3; ++k) ASSERT_EQ(alone[k], whole[3 * i + k]) << "point " << i;
  }
}

// ICtCp hue (BT.2100) of linear BT.2020 or Display P3 light, cd/m2.
double pq(double cd_m2) {
  const double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128, c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32,
               c3 = 2392.0 / 4096 * 32;
  const double y = std::pow(std::fmax(cd_m2, 0.0) / 10000.0, m1);
  return std::pow((c1 + c2 * y) / (1 + c3 * y), m2);
}
double hue_of_bt2020(const double rgb[3]) {
  const double lms[3] = {pq((1688 * rgb[0] + 2146 * rgb[1] + 262 * rgb[2]) / 4096),
                         pq((683 * rgb[0] + 2951 * rgb[1] + 462 * rgb[2]) / 4096),
                         pq((99 * rgb[0] + 309 * rgb[1] + 3688 * rgb[2]) / 4096)};
  const double ct = (6610 * lms[0] - 13613 * lms[1] + 7003 * lms[2]) / 4096;
  const double cp = (17933 * lms[0] - 17390 * lms[1] - 543 * lms[2]) / 4096;
  return std::atan2(cp, ct) * 180.0 / 3.14159265358979;
}
double hue_of_p3(const float rgb[3], double peak) {
  // Display P3 to BT.2020, linear.
  const double m[3][3] = {{0.7538330, 0.1985974, 0.0475696},
                          {0.0457438, 0.9417772, 0.0124789},
                          {-0.0012103, 0.0176017, 0.9836086}};
  double out[3];
  for (int r = 0; r < 3; ++r) out[r] = peak * (m[r][0] * rgb[0] + m[r][1] * rgb[1] + m[r][2] * rgb[2]);
  return hue_of_bt2020(out);
}
double pq_codes_to_light(float code) {
  const double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128, c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32,
               c3 = 2392.0 / 4096 * 32;
  const double e = std::pow(code / 4095.0, 1 / m2);
  return 10000.0 * std::pow(std::fmax(e - c1, 0.0) / (c2 - c3 * e), 1 / m1);
}
double angle_between(double a, double b) {
  const double d = std::fabs(a - b);
  return d > 180 ? 360 - d : d;
}

// Saturated light far above a dim display's peak keeps its hue, where the
// standard steps' per-component clamps turn a red neon yellow.
TEST(EnhancedSteps, KeepsTheHueOfSaturatedLightAboveThePeak) {
  // ToS-s07's statistics: a scene peak of 49.1 cd/m2 below the display's.
  const Case c{"dark neon scene", record(551, 3.5, 49.1, 400, true), 100.0f};
  const TMParams_perCase params = display(c.display);
  const struct {
    const char* name;
    float codes[3];
  } colours[] = {
      // (3169, 100, 18), (60, 200, 4000), (100, 3000, 150) and (2500, 60,
      // 2200) cd/m2 of BT.2020 light, and a skin tone.
      {"red neon", {3593, 2081, 1425}}, {"blue neon", {1874, 2372, 3696}}, {"green", {2081, 3569, 2249}},
      {"magenta", {3488, 1874, 3431}},  {"skin", {2900, 2750, 2650}},
  };
  const FramePlan enhanced = velmora::plan_frame(bound_modules(), params, c.meta, PictureMode::enhanced);
  const FramePlan standard = velmora::plan_frame(bound_modules(), params, c.meta, PictureMode::standard);
  double standard_worst = 0;
  for (const auto& colour : colours) {
    const std::vector<float> codes(colour.codes, colour.codes + 3);
    double source[3];
    for (int k = 0; k < 3; ++k) source[k] = pq_codes_to_light(colour.codes[k]);
    const double hue = hue_of_bt2020(source);
    const std::vector<float> e = steps(params, enhanced, codes), s = steps(params, standard, codes);
    EXPECT_LT(angle_between(hue_of_p3(e.data(), c.display), hue), 6.0) << colour.name;
    standard_worst = std::fmax(standard_worst, angle_between(hue_of_p3(s.data(), c.display), hue));
  }
  EXPECT_GT(standard_worst, 20.0);
}

}  // namespace

namespace {

// The lattice taken through the steps at once, as the entry takes it, is
// the lattice filled by the core module and taken through the per-point
// steps, to the bit, in both pictures and at every size.
TEST(EnhancedSteps, TheLatticeAtOnceIsTheLatticePointByPoint) {
  for (const Case& c : cases()) {
    for (const PictureMode mode : velmora::kPictureModes) {
      for (const uint32_t n : {2u, 5u, 17u}) {
        const TMParams_perCase params = display(c.display, 0.05f);
        const FramePlan plan = velmora::plan_frame(bound_modules(), params, c.meta, mode);
        unsigned int rows[3][velmora::kMaxGridSize] = {};
        velmora::design_frame_grid(bound_modules(), velmora::GridDesign::accurate, plan, c.meta, n, rows);
        const size_t m = size_t{n} * n * n;
        std::vector<float> a(3 * m), b(3 * m), scratch(2 * m);
        float* at_once[3] = {a.data(), a.data() + m, a.data() + 2 * m};
        float* by_point[3] = {b.data(), b.data() + m, b.data() + 2 * m};
        velmora::apply_frame_steps_to_lattice(bound_modules(), params, plan, rows, n, at_once, scratch.data(),
                                              scratch.data() + m);
        velmora::fill_frame_lattice(bound_modules(), rows, n, by_point);
        velmora::apply_frame_steps(bound_modules(), params, plan, by_point, static_cast<uint32_t>(m), scratch.data(),
                                   scratch.data() + m);
        ASSERT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0)
            << c.name << " " << velmora::picture_mode_name(mode) << " at " << n;
      }
    }
  }
}

}  // namespace

namespace {

// Linear BT.2020 light (cd/m2) of ICtCp (BT.2100) intensity, Ct and Cp:
// the inverse of the forward conversion above, with the inverse matrices
// as BT.2100's companion reports give them (six decimals: a ramp's hue
// need not be exact, only constant).
bool bt2020_of_ictcp(double i, double ct, double cp, double rgb[3]) {
  const double from_ictcp[3][3] = {{1.0, 0.008609, 0.111030}, {1.0, -0.008609, -0.111030}, {1.0, 0.560031, -0.320627}};
  const double from_lms[3][3] = {{3.436607, -2.506452, 0.069845},
                                 {-0.791330, 1.983600, -0.192271},
                                 {-0.025950, -0.098914, 1.124864}};
  const double v[3] = {i, ct, cp};
  double lms[3];
  for (int r = 0; r < 3; ++r) {
    const double signal = from_ictcp[r][0] * v[0] + from_ictcp[r][1] * v[1] + from_ictcp[r][2] * v[2];
    if (!(signal >= 0.0 && signal <= 1.0)) return false;
    const double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128, c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32,
                 c3 = 2392.0 / 4096 * 32;
    const double e = std::pow(signal, 1 / m2);
    lms[r] = 10000.0 * std::pow(std::fmax(e - c1, 0.0) / (c2 - c3 * e), 1 / m1);
  }
  for (int r = 0; r < 3; ++r) {
    rgb[r] = from_lms[r][0] * lms[0] + from_lms[r][1] * lms[1] + from_lms[r][2] * lms[2];
    if (rgb[r] < 0.0) return false;
  }
  return true;
}

// ICtCp of linear BT.2020 light, cd/m2.
void ictcp_of(const double rgb[3], double out[3]) {
  const double l = pq((1688 * rgb[0] + 2146 * rgb[1] + 262 * rgb[2]) / 4096);
  const double m = pq((683 * rgb[0] + 2951 * rgb[1] + 462 * rgb[2]) / 4096);
  const double s = pq((99 * rgb[0] + 309 * rgb[1] + 3688 * rgb[2]) / 4096);
  out[0] = 0.5 * (l + m);
  out[1] = (6610 * l - 13613 * m + 7003 * s) / 4096;
  out[2] = (17933 * l - 17390 * m - 543 * s) / 4096;
}

// Along ramps of constant ICtCp hue and chroma, from 0.05 to 20 times the
// display's peak in quarter stops, the picture's intensity never falls,
// its chroma never rises and then falls by more than the coding's noise,
// and no step of either is an edge: none exceeds a few times the median
// step of the two stops around it. (A desaturation that starts steeply
// near the peak showed as a jagged border across a glow.)
TEST(EnhancedSteps, RampsOfConstantHueAndChromaHaveNoEdges) {
  constexpr double kQuarterStop = 0.25;
  // A 10-bit code of intensity (half a code of rounding on either side). Of chroma, a tenth of the ramp's:
  // greens outside Display P3 regain some chroma as the ramp's colour
  // nears the gamut with intensity and lose it again as the shoulder
  // presses the intensity (up to 6 % over four stops, gently); the steep
  // desaturation this guards against took 36 % in half a stop.
  constexpr double kIntensityNoise = 1.0 / 1023, kChromaShare = 0.1;
  constexpr double kEdgeFactor = 4.0, kStepFloor = 2e-3;
  constexpr size_t kAround = 4;  // quarter stops in the stop on either side
  for (const Case& c : cases()) {
    const TMParams_perCase params = display(c.display);
    const FramePlan plan = velmora::plan_frame(bound_modules(), params, c.meta, PictureMode::enhanced);
    for (const double chroma : {0.10, 0.25}) {
      const double kChromaNoise = kChromaShare * chroma;
      for (int h = 0; h < 12; ++h) {
        const double hue = h * 30.0 * 3.14159265358979 / 180.0;
        std::vector<float> codes;
        for (double stops = std::log2(0.05); stops <= std::log2(20.0) + 1e-9; stops += kQuarterStop) {
          // The ramp's intensity: that of a grey of this light.
          const double grey = c.display * std::exp2(stops);
          double rgb[3];
          // Colours PQ cannot code (a component past 10000 cd/m2) end it.
          if (!bt2020_of_ictcp(pq(grey), chroma * std::cos(hue), chroma * std::sin(hue), rgb)) continue;
          if (std::fmax(std::fmax(rgb[0], rgb[1]), rgb[2]) > 10000.0) break;
          for (double v : rgb) codes.push_back(static_cast<float>(4095.0 * pq(v)));
        }
        const std::vector<float> out = steps(params, plan, codes);
        const size_t n = out.size() / 3;
        if (n < 4 * kAround) continue;
        std::vector<double> intensity(n), shown_chroma(n);
        for (size_t k = 0; k < n; ++k) {
          const double m[3][3] = {{0.7538330, 0.1985974, 0.0475696},
                                  {0.0457438, 0.9417772, 0.0124789},
                                  {-0.0012103, 0.0176017, 0.9836086}};
          double bt2020[3], v[3];
          for (int r = 0; r < 3; ++r)
            bt2020[r] = c.display * (m[r][0] * out[3 * k] + m[r][1] * out[3 * k + 1] + m[r][2] * out[3 * k + 2]);
          ictcp_of(bt2020, v);
          intensity[k] = v[0];
          shown_chroma[k] = std::hypot(v[1], v[2]);
        }
        const std::string where = std::string(c.name) + ", chroma " + std::to_string(chroma) + ", hue " +
                                  std::to_string(30 * h);
        // A rise of chroma past the noise from the lowest before it, then
        // a fall past the noise from the highest since: a bump.
        double lowest = shown_chroma[0], highest = 0.0;
        bool rising = false;
        for (size_t k = 1; k < n; ++k) {
          ASSERT_GE(intensity[k], intensity[k - 1] - kIntensityNoise) << where << " step " << k;
          if (!rising && shown_chroma[k] > lowest + kChromaNoise) rising = true;
          lowest = std::fmin(lowest, shown_chroma[k]);
          if (!rising) continue;
          highest = std::fmax(highest, shown_chroma[k]);
          ASSERT_GE(shown_chroma[k], highest - kChromaNoise) << where << " step " << k;
        }
        // Edges: a step against the median of its neighbourhood.
        for (const std::vector<double>* series : {&intensity, &shown_chroma}) {
          std::vector<double> step(n - 1);
          for (size_t k = 0; k + 1 < n; ++k) step[k] = std::fabs((*series)[k + 1] - (*series)[k]);
          for (size_t k = kAround; k + kAround < step.size(); ++k) {
            const size_t from = k - kAround, to = k + kAround + 1;
            std::vector<double> around(step.begin() + static_cast<std::ptrdiff_t>(from),
                                       step.begin() + static_cast<std::ptrdiff_t>(to));
            std::nth_element(around.begin(), around.begin() + static_cast<std::ptrdiff_t>(around.size() / 2),
                             around.end());
            const double median = around[around.size() / 2];
            EXPECT_LE(step[k], kEdgeFactor * median + kStepFloor)
                << where << (series == &intensity ? " intensity" : " chroma") << " step " << k;
          }
        }
      }
    }
  }
}

}  // namespace

namespace {

// Across the top cell, where the shoulder's end is concave in the code, the
// display's interpolation between the lattice's grey points must not lie
// under the steps' grey: a sky of 7400 cd/m2 on a 1000 cd/m2 display
// showed at 0.986 of the peak through the LUT where the steps give 0.990.
// The grey axis of a tetrahedral (or trilinear) LUT is the line between
// its diagonal points, linear in the code.
TEST(EnhancedSteps, TheTopCellsGreyDoesNotFallUnderTheSteps) {
  struct TopCase {
    const char* name;
    HDR10PlusParsedMetaData meta;
    float display;
  };
  const TopCase top_cases[] = {
      {"measured sky statistics", record(8789, 2188, 5758), 1000.0f},
      {"measured neon statistics", record(10000, 1200, 4546), 1000.0f},
      {"sky statistics, brighter display", record(8789, 2188, 5758), 2000.0f},
  };
  const uint32_t n = 17;
  for (const TopCase& c : top_cases) {
    const TMParams_perCase params = display(c.display, 0.0f);
    const FramePlan plan = velmora::plan_frame(bound_modules(), params, c.meta, PictureMode::enhanced);
    unsigned int rows[3][velmora::kMaxGridSize] = {}, at[3][velmora::kMaxGridSize] = {};
    velmora::design_frame_grid(bound_modules(), velmora::GridDesign::accurate, plan, c.meta, n, rows);
    velmora::design_frame_evaluation_rows(velmora::GridDesign::accurate, plan, rows, n, at);
    const size_t m = size_t{n} * n * n;
    std::vector<float> lut(3 * m), scratch(2 * m);
    float* planes[3] = {lut.data(), lut.data() + m, lut.data() + 2 * m};
    velmora::apply_frame_steps_to_lattice(bound_modules(), params, plan, at, n, planes, scratch.data(),
                                          scratch.data() + m);
    const size_t below = (size_t{n - 2} * n + (n - 2)) * n + (n - 2), last = m - 1;
    const unsigned from = rows[1][n - 2], to = rows[1][n - 1];
    std::vector<float> codes;
    for (unsigned code = from; code <= to; ++code) codes.insert(codes.end(), 3, static_cast<float>(code));
    const std::vector<float> grey = steps(params, plan, codes);
    // Taken at the grid's own codes the lattice lay 0.0018 to 0.0041 of the
    // peak under the steps here.
    double under = 0.0;
    for (unsigned code = from; code <= to; ++code) {
      const double t = double(code - from) / (to - from);
      const double shown = planes[1][below] + t * (planes[1][last] - planes[1][below]);
      under = std::fmax(under, grey[3 * (code - from) + 1] - shown);
    }
    EXPECT_LE(under, 0.001) << c.name << ", codes " << from << " to " << to;
  }
}

}  // namespace
