// The OOTF module's rules, through its exported entry, against values worked
// out by hand from the rules (not from the code).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/float_digest.h"
#include "support/golden.h"
#include "velmora/velmoraootf.h"

namespace {

HDR10PlusCurveParams filled_with_garbage() {
  HDR10PlusCurveParams curve;
  std::memset(&curve, 0x7F, sizeof curve);  // 0x7F7F7F7F is a large float
  return curve;
}

HDR10PlusCurveParams adjusted(const HDR10PlusParsedMetaData& meta, float display, float scene) {
  HDR10PlusCurveParams curve = filled_with_garbage();
  EXPECT_EQ(get_adjusted_curve_params(&meta, &curve, display, scene), 0);
  return curve;
}

HDR10PlusParsedMetaData with_curve(uint32_t target, uint16_t knee_x, uint16_t knee_y,
                                   std::initializer_list<uint16_t> anchors) {
  HDR10PlusParsedMetaData meta{};
  meta.targeted_system_display_maximum_luminance = target;
  meta.tone_mapping_flag[0] = 1;
  meta.knee_point_x[0] = knee_x;
  meta.knee_point_y[0] = knee_y;
  meta.num_bezier_curve_anchors[0] = static_cast<uint8_t>(anchors.size());
  int i = 0;
  for (uint16_t a : anchors) meta.bezier_curve_anchors[0][i++] = a;
  return meta;
}

HDR10PlusParsedMetaData without_curve(uint32_t average_maxrgb) {
  HDR10PlusParsedMetaData meta{};
  meta.average_maxrgb[0] = average_maxrgb;
  return meta;
}

// Floats between a result and the exact value it should round to.
double ulps_from(float actual, double expected) {
  const double ulp = std::nextafter(static_cast<float>(expected), INFINITY) -
                     static_cast<float>(expected);
  return std::fabs(actual - expected) / ulp;
}

#define EXPECT_ROUNDS_TO(actual, expected) \
  EXPECT_LE(ulps_from((actual), (expected)), 2.0) << #actual << " = " << (actual)

// A knee x may also sit up to this far from its value (1056 steps of 2^-24,
// the farthest any knee has to go, and at most 0.035 % of it), so that the
// curve's top is exact (see KneeIsMovedOnlyAsFarAsTheExactTopNeeds).
constexpr double kKneeNudge = 1056.0 / (1 << 24);
constexpr double kKneeNudgeRelative = 3.5e-4;

#define EXPECT_KNEE_X(actual, expected)                                              \
  do {                                                                               \
    const double nudge_ = std::fabs((expected) - static_cast<double>(actual));       \
    EXPECT_TRUE(ulps_from((actual), (expected)) <= 2.0 ||                            \
                (nudge_ <= kKneeNudge && nudge_ <= kKneeNudgeRelative * (expected))) \
        << #actual << " = " << (actual);                                             \
  } while (0)

void expect_anchors(const HDR10PlusCurveParams& c, const std::vector<double>& expected) {
  ASSERT_EQ(c.num_bezier_curve_anchors, expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_ROUNDS_TO(c.bezier_curve_anchors[i], expected[i]) << " anchor " << i;
  }
  for (size_t i = expected.size(); i < 15; ++i) EXPECT_EQ(c.bezier_curve_anchors[i], 0.0f);
}

void expect_identity(const HDR10PlusCurveParams& c) {
  EXPECT_EQ(c.knee_point_x, 1.0f);
  EXPECT_EQ(c.knee_point_y, 1.0f);
  EXPECT_EQ(c.num_bezier_curve_anchors, 0);
  for (float a : c.bezier_curve_anchors) EXPECT_EQ(a, 0.0f);
  for (uint8_t b : c.reserved) EXPECT_EQ(b, 0);
}

void expect_usable(const HDR10PlusCurveParams& c) {
  EXPECT_TRUE(c.knee_point_x >= 0.0f && c.knee_point_x <= 1.0f) << c.knee_point_x;
  EXPECT_TRUE(c.knee_point_y >= 0.0f && c.knee_point_y <= 1.0f) << c.knee_point_y;
  ASSERT_LE(c.num_bezier_curve_anchors, 15);
  float previous = 0.0f;
  for (int i = 0; i < c.num_bezier_curve_anchors; ++i) {
    EXPECT_TRUE(c.bezier_curve_anchors[i] >= previous && c.bezier_curve_anchors[i] <= 1.0f)
        << "anchor " << i << " " << c.bezier_curve_anchors[i];
    previous = c.bezier_curve_anchors[i];
  }
}

// The highest anchor of a shaped curve: 1 - 1 / 1024, so that the
// library's single-precision Bernstein sum cannot round above the peak.
constexpr double kHighestShapedAnchor = 1.0 - 1.0 / 1024.0;

// The shape used by most hand-worked cases: knee (0.2, 0.4) exactly, three
// anchors well off the straight line.
constexpr uint16_t kKneeX = 819;   // 0.2
constexpr uint16_t kKneeY = 1638;  // 0.4

TEST(VelmoraOotfIdentity, DisplayAtOrAboveTheScenePeak) {
  const HDR10PlusParsedMetaData records[] = {with_curve(400, kKneeX, kKneeY, {600, 900, 1000}),
                                             with_curve(4000, kKneeX, kKneeY, {}),
                                             without_curve(500)};
  struct Peaks {
    float display, scene;
  };
  for (const auto& meta : records) {
    for (const Peaks p : {Peaks{1000.0f, 1000.0f}, Peaks{4000.0f, 1000.0f}, Peaks{100.0f, 0.0f}}) {
      SCOPED_TRACE(std::to_string(p.display) + " " + std::to_string(p.scene));
      expect_identity(adjusted(meta, p.display, p.scene));
    }
  }
}

TEST(VelmoraOotfIdentity, LuminancesOutsideTheirRangeAreRefused) {
  const HDR10PlusParsedMetaData meta = with_curve(400, kKneeX, kKneeY, {600});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float display, scene;
  };
  for (const Case c : {Case{0.0f, 1000.0f}, Case{-5.0f, 1000.0f}, Case{nan, 1000.0f},
                       Case{INFINITY, 1000.0f}, Case{500.0f, -1.0f}, Case{500.0f, nan},
                       Case{500.0f, INFINITY}}) {
    SCOPED_TRACE(std::to_string(c.display) + " " + std::to_string(c.scene));
    HDR10PlusCurveParams curve = filled_with_garbage();
    EXPECT_EQ(get_adjusted_curve_params(&meta, &curve, c.display, c.scene), -22);
    expect_identity(curve);
  }
  HDR10PlusCurveParams curve = filled_with_garbage();
  EXPECT_EQ(get_adjusted_curve_params(nullptr, &curve, 500.0f, 1000.0f), -22);
  expect_identity(curve);
  EXPECT_EQ(get_adjusted_curve_params(&meta, nullptr, 500.0f, 1000.0f), -22);
}

TEST(VelmoraOotfMetadataCurve, UnchangedWhenTheDisplayIsTheTarget) {
  // The real single-frame stream: target 400, scene peak 584.3.
  const HDR10PlusParsedMetaData meta =
      with_curve(400, 164, 240, {143, 298, 447, 592, 731, 864, 891, 917, 938});
  const HDR10PlusCurveParams c = adjusted(meta, 400.0f, 584.3f);
  EXPECT_EQ(c.knee_point_x, 164.0f / 4095.0f);
  EXPECT_EQ(c.knee_point_y, 240.0f / 4095.0f);
  ASSERT_EQ(c.num_bezier_curve_anchors, 9);
  const uint16_t codes[] = {143, 298, 447, 592, 731, 864, 891, 917, 938};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(c.bezier_curve_anchors[i], codes[i] / 1023.0f) << i;
  for (int i = 9; i < 15; ++i) EXPECT_EQ(c.bezier_curve_anchors[i], 0.0f);
}

TEST(VelmoraOotfMetadataCurve, OutOfRangeCodesAreHeldAndFallingAnchorsRaised) {
  HDR10PlusParsedMetaData meta = with_curve(300, 2048, 5000, {});
  meta.num_bezier_curve_anchors[0] = 20;  // more than the record holds
  const uint16_t codes[15] = {100, 50, 2000, 700, 1023, 0, 0, 0, 0, 0, 0, 0, 0, 0, 900};
  std::memcpy(meta.bezier_curve_anchors[0], codes, sizeof codes);
  const HDR10PlusCurveParams c = adjusted(meta, 300.0f, 1000.0f);
  EXPECT_EQ(c.knee_point_x, 2048.0f / 4095.0f);
  EXPECT_EQ(c.knee_point_y, 1.0f);
  ASSERT_EQ(c.num_bezier_curve_anchors, 15);
  const float p1 = 100.0f / 1023.0f;
  const float expected[15] = {p1, p1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  for (int i = 0; i < 15; ++i) EXPECT_EQ(c.bezier_curve_anchors[i], expected[i]) << i;
}

// The library evaluates input 1 as t = (1 - Kx) * (1 / (1 - Kx)) in single
// precision; the curve ends exactly at the display's peak only if t is 1.
bool top_reaches_one(float kx) {
  const float span = 1.0f - kx;
  return span * (1.0f / span) == 1.0f;
}

TEST(VelmoraOotfMetadataCurve, KneeIsMovedOnlyAsFarAsTheExactTopNeeds) {
  int moved = 0;
  double largest_move = 0.0;
  for (uint16_t code = 0; code < 4095; ++code) {
    const HDR10PlusCurveParams c = adjusted(with_curve(400, code, 2000, {}), 400.0f, 1000.0f);
    const float quotient = code / 4095.0f;
    EXPECT_TRUE(top_reaches_one(c.knee_point_x)) << code;
    if (top_reaches_one(quotient)) {
      EXPECT_EQ(c.knee_point_x, quotient) << code;
      continue;
    }
    ++moved;
    const double move = std::fabs(static_cast<double>(c.knee_point_x) - quotient);
    EXPECT_GT(move, 0.0) << code;
    EXPECT_LE(move, kKneeNudge) << code;
    EXPECT_LE(move, kKneeNudgeRelative * quotient) << code;
    if (move > largest_move) largest_move = move;
    // No knee nearer the quotient reaches the top: the library's spans
    // 1 - Kx are whole steps of 2^-24.
    const double step = 1.0 / (1 << 24);
    const long quotient_span = std::lround((1.0f - quotient) / step);
    const long chosen_span = std::lround((1.0f - c.knee_point_x) / step);
    for (long d = 1; d < std::labs(chosen_span - quotient_span); ++d) {
      for (long span : {quotient_span - d, quotient_span + d}) {
        const float kx = 1.0f - static_cast<float>(static_cast<double>(span) * step);
        EXPECT_FALSE(top_reaches_one(kx)) << code;
      }
    }
  }
  // About one knee in six needs it (154, the knee of a real stream, does);
  // for the 12-bit knees the largest move is far below the bound.
  EXPECT_GT(moved, 400);
  EXPECT_LT(moved, 1000);
  EXPECT_LT(largest_move, kKneeNudge / 4.0);
}

TEST(VelmoraOotfMetadataCurve, BrighterDisplayMovesTowardsTheIdentity) {
  // T = 200, S = 1000, D = 600: w = (400 / 800)^1.4 = 0.378929141627600.
  //   knee y  w * 0.4 * 200 / 600 + (1 - w) * 0.2 = 0.174738057224827
  //           (towards the knee's own input: the curve goes towards y = x,
  //           which is the identity at D = S)
  //   Pk      w * Pk + (1 - w) * k / 4, Pk = 600, 900, 1000 / 1023
  const HDR10PlusParsedMetaData meta = with_curve(200, kKneeX, kKneeY, {600, 900, 1000});
  const HDR10PlusCurveParams c = adjusted(meta, 600.0f, 1000.0f);
  EXPECT_KNEE_X(c.knee_point_x, 0.2);
  EXPECT_ROUNDS_TO(c.knee_point_y, 0.174738057224827);
  expect_anchors(c, {0.377513545459727, 0.643904175486141, 0.836212861890346});

  // Just short of the scene peak only a trace of the metadata curve is left.
  const HDR10PlusCurveParams near = adjusted(meta, 999.9f, 1000.0f);
  EXPECT_NEAR(near.knee_point_y, 0.2, 1e-4);
  for (int k = 1; k <= 3; ++k) EXPECT_NEAR(near.bezier_curve_anchors[k - 1], k / 4.0, 1e-4);
}

// A display dimmer than the target (gain g = target / display, or scene /
// display for a target above the scene peak): levels up to kept = max(1 / g,
// 0.1) of the display keep their luminance, those above go through the arc
// F(v) = kept + (1 - kept) a s / (1 + (a - 1) s), s = (v - kept) / (g -
// kept), a = (g - kept) / (1 - kept). The knee keeps its absolute slope and
// slides down it to the kept level where needed; a knee at the origin gets
// one where the curve reaches kept (1 - 1 / g)^2 / g. Above it, order 16:
// the curve's own polynomial over the new stretch raised to order 16 (where
// the knee slid, the controls at x_k = kx' + (1 - kx') k / 16 on the old
// linear segment up to the old knee, past it on the old polynomial's
// control polygon raised to order 16), its control values mapped through F
// one by one, P1 from F's slope at the knee. Worked in exact rationals
// (control values of a shifted stretch by solving the interpolation at
// k / 16), not from the code.
struct DimmerCase {
  const char* what;
  HDR10PlusParsedMetaData meta;
  float display, scene;
  double kx, ky;
  std::vector<double> anchors;
};

const HDR10PlusParsedMetaData kSingleFrame =
    with_curve(400, 164, 240, {143, 298, 447, 592, 731, 864, 891, 917, 938});

TEST(VelmoraOotfMetadataCurve, DimmerDisplayKeepsTheShadowsLevel) {
  const DimmerCase cases[] = {
      // g = 2, kept 0.5: g Ky = 0.117 stays below it, so the knee keeps its
      // input and doubles its output.
      {"single-frame at 200", kSingleFrame, 200.0f, 584.3f, 164.0 / 4095.0, 0.117216117216117,
       {0.186331593271762, 0.38204491711385, 0.557826782812242, 0.676765599478156,
        0.760989559399738, 0.823555052163558, 0.871233695689424, 0.907389492771439,
        0.933771102537826, 0.951704780128073, 0.962822689705173, 0.969398808705859,
        0.974176782503213, 0.97957265183344, 0.987134651975231}},
      // g = 20 / 3, kept 0.15 < g Ky = 0.391: the knee slides down its
      // steeper line to 0.15; x_1 = 0.0769 lies past the old knee 0.0400.
      // P1 (0.67956) lies above the mapped P2, which the record raises to P1.
      {"single-frame at 60", kSingleFrame, 60.0f, 584.3f, 0.015375, 0.15,
       {0.679559178916828, 0.679559178916828, 0.738010776753731, 0.811351035562414,
        0.861891834903541, 0.898674863302241, 0.926346211506691, 0.947233217942203,
        0.962516518486714, 0.972993849355133, 0.979555622504014, 0.98342563626669,
        0.986118012466082, 0.989026595513295, 0.993079525079954}},
      // ToS-s55: target 350 above the scene peak 275.6, knee at the origin;
      // g = 2.756, a knee of its own at level 0.05345.
      {"ToS-s55 at 100", with_curve(350, 0, 0, {256, 512, 767}), 100.0f, 275.6f,
       0.0533964620245016, 0.147302929761683,
       {0.191400549151298, 0.368068131790346, 0.49705519281622, 0.593781603794499,
        0.669002329173264, 0.729171020878584, 0.778394882871216, 0.819412230859748,
        0.854118924773384, 0.883869212353526, 0.909656247671244, 0.932224921631678,
        0.952144873429314, 0.96985916679095, 0.985717595871088}},
      // A target above the scene peak before the move to the identity: g =
      // 1000 / 400, kept 0.4 < g Ky = 1: the knee slides to (0.08, 0.4);
      // x_1 = 0.1375 is still on the old linear segment.
      {"target above, at 400", with_curve(2000, kKneeX, kKneeY, {600, 900, 1000}), 400.0f,
       1000.0f, 0.08, 0.4,
       {0.479166666666667, 0.568904593639576, 0.695740365111562, 0.778858579242711,
        0.837288482019183, 0.879915255692667, 0.911778050160861, 0.935949436770944,
        0.954412432619375, 0.968300967548804, 0.978734386934418, 0.986508085608028,
        0.992139290537777, 0.996041450508778, 0.99856048130778}},
      // Inside its move to the identity (from 500 up): g = 4 / 3, then w =
      // (250 / 500)^1.4 on that curve, the knee going towards Kx 1000 / 750
      // and the anchors towards k / 16.
      {"target above, at 750", with_curve(2000, kKneeX, kKneeY, {600, 900, 1000}), 750.0f,
       1000.0f, 0.2, 0.36771443776736,
       {0.13406514187683, 0.258534952400825, 0.358800884283929, 0.436535176716681,
        0.501853525674973, 0.559582170044396, 0.612315551559682, 0.661573319578246,
        0.708305843406093, 0.753139703418785, 0.796507093304155, 0.838718721373068,
        0.880007260756493, 0.920554562817717, 0.960509479130001}},
      // A pure gain (Kx = 1): g = 4 / 3 leaves its top 0.651 below the
      // display's peak, so every level keeps its luminance...
      {"pure gain at 300", with_curve(400, 4095, 2000, {}), 300.0f, 1000.0f, 1.0,
       0.651200651200651, {}},
      // ...and g = 4 carries it to 1.95: a knee at 0.262 and a shoulder.
      {"pure gain at 100", with_curve(400, 4095, 2000, {}), 100.0f, 1000.0f, 0.262016015625,
       0.511875,
       {0.184600122100122, 0.296736997055937, 0.405328418230563, 0.496103363412633,
        0.573114101592115, 0.639270613107822, 0.696716589861751, 0.747066090179123,
        0.791557591623037, 0.831157229246839, 0.866629755080771, 0.898588410104012,
        0.927530674846626, 0.953864353312303, 0.977926908150065}},
  };
  for (const DimmerCase& c : cases) {
    SCOPED_TRACE(c.what);
    const HDR10PlusCurveParams p = adjusted(c.meta, c.display, c.scene);
    EXPECT_KNEE_X(p.knee_point_x, c.kx);
    EXPECT_ROUNDS_TO(p.knee_point_y, c.ky);
    expect_anchors(p, c.anchors);
  }
}

TEST(VelmoraOotfMetadataCurve, FarBelowTheTargetTheShadowsKeepTheirGain) {
  // g = 100000: kept 0.1, the knee slides to (0.2 * 0.1 / (g 0.4), 0.1),
  // its slope 2 g; P1 is held at the highest anchor, about the steepest a
  // Bezier segment can leave it.
  const HDR10PlusParsedMetaData meta = with_curve(1000, kKneeX, kKneeY, {600, 900, 1000});
  const HDR10PlusCurveParams c = adjusted(meta, 0.01f, 2000.0f);
  expect_usable(c);
  EXPECT_ROUNDS_TO(c.knee_point_y, 0.1);
  EXPECT_NEAR(c.knee_point_y / c.knee_point_x, 2.0e5, 2.0e5 * 1e-6);
  EXPECT_EQ(c.bezier_curve_anchors[0], static_cast<float>(kHighestShapedAnchor));
}

TEST(VelmoraOotfMetadataCurve, TargetAboveTheScenePeakIsAdaptedAsForTheScenePeak) {
  // Any target above the scene peak gives the same curve where its move to
  // the identity has not begun.
  const HDR10PlusCurveParams far = adjusted(with_curve(9998, kKneeX, kKneeY, {600, 900, 1000}),
                                            90.0f, 1000.0f);
  const HDR10PlusCurveParams near = adjusted(with_curve(1100, kKneeX, kKneeY, {600, 900, 1000}),
                                             90.0f, 1000.0f);
  EXPECT_EQ(std::memcmp(&far, &near, sizeof far), 0);
}

TEST(VelmoraOotfMetadataCurve, KneeAtTheEndIsKeptAtItsTarget) {
  const HDR10PlusCurveParams c = adjusted(with_curve(400, 4095, 2000, {}), 400.0f, 1000.0f);
  EXPECT_EQ(c.knee_point_x, 1.0f);
  EXPECT_EQ(c.knee_point_y, 2000.0f / 4095.0f);
  EXPECT_EQ(c.num_bezier_curve_anchors, 0);
}

// Without a curve the scene light is the reference: the identity made for a
// display at the scene peak, as a dimmer display shows a pure gain of 1
// (g = S / D, kept = max(1 / g, 0.25), the arc F as above, the knee at
// (kept / g, kept), order 16, controls F(g (kx' + (1 - kx') k / 16)), P1 from
// F's slope). Worked in exact rationals, not from the code.
TEST(VelmoraOotfSceneCurve, TheSceneLightShownOnTheDimmerDisplay) {
  struct Case {
    const char* what;
    float display, scene;
    double kx, ky;
    std::vector<double> anchors;
  };
  const Case cases[] = {
      // g = 4, kept 1 / 4, a = 5: F(1 / 4 + 15 k / 64) = ..., P1 = 4 (15 / 256) / (3 / 4).
      {"a quarter of the scene peak", 1000.0f, 4000.0f, 0.0625, 0.25,
       {0.3125, 5.0 / 12.0, 15.0 / 28.0, 0.625, 25.0 / 36.0, 0.75, 35.0 / 44.0, 5.0 / 6.0,
        45.0 / 52.0, 25.0 / 28.0, 55.0 / 60.0, 0.9375, 65.0 / 68.0, 35.0 / 36.0,
        75.0 / 76.0}},
      // g = 100: kept held at 1 / 4, and the arc rises faster than any
      // Bezier segment of order 16 may leave its knee: every anchor at the
      // highest.
      {"the brightest scene on a dim display", 100.0f, 10000.0f, 0.0025, 0.25,
       std::vector<double>(15, kHighestShapedAnchor)},
      // Just short of the scene peak: nearly the identity.
      {"almost the scene peak", 999.9f, 1000.0f, 0.99980001, 0.9999,
       {0.125006250625063, 0.222230864965775, 0.31580027791814, 0.400012000960077,
        0.476202948796099, 0.545466943050404, 0.608707562265201, 0.666677778518568,
        0.720010080645161, 0.769239645516647, 0.814822359843546, 0.857148979941711,
        0.896556361730302, 0.933336444610379, 0.967743496438526}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HDR10PlusCurveParams p = adjusted(without_curve(0), c.display, c.scene);
    EXPECT_KNEE_X(p.knee_point_x, c.kx);
    EXPECT_ROUNDS_TO(p.knee_point_y, c.ky);
    expect_anchors(p, c.anchors);
  }
}

TEST(VelmoraOotfSceneCurve, TheStatisticsDoNotMoveIt) {
  const HDR10PlusCurveParams dark = adjusted(without_curve(0), 1000.0f, 4000.0f);
  const HDR10PlusCurveParams bright = adjusted(without_curve(131071), 1000.0f, 4000.0f);
  EXPECT_EQ(std::memcmp(&dark, &bright, sizeof dark), 0);
}

TEST(VelmoraOotfSceneCurve, UsedWhenTheMetadataCurveIsMissingOrHasNoTarget) {
  const HDR10PlusCurveParams derived = adjusted(without_curve(500), 1000.0f, 4000.0f);
  HDR10PlusParsedMetaData no_target = with_curve(0, kKneeX, kKneeY, {600, 900, 1000});
  no_target.average_maxrgb[0] = 500;
  HDR10PlusParsedMetaData flag_off = with_curve(400, kKneeX, kKneeY, {600, 900, 1000});
  flag_off.tone_mapping_flag[0] = 0;
  flag_off.average_maxrgb[0] = 500;
  for (const auto& meta : {no_target, flag_off}) {
    const HDR10PlusCurveParams c = adjusted(meta, 1000.0f, 4000.0f);
    EXPECT_EQ(std::memcmp(&c, &derived, sizeof c), 0);
  }
}

TEST(VelmoraOotfAnyRecord, OddRecordsGiveUsableParameters) {
  std::vector<HDR10PlusParsedMetaData> odd = {
      with_curve(100000000, 0, 4095, {1023, 0, 512}),  // target far above, falling anchors
      with_curve(1, 4095, 0, {}),                          // knee at the end, flat
      with_curve(400, 0, 0, {}),                           // knee at the origin
      without_curve(0),                                    // every statistic 0
  };
  HDR10PlusParsedMetaData max_codes;
  std::memset(&max_codes, 0xFF, sizeof max_codes);
  max_codes.tone_mapping_flag[0] = 1;
  odd.push_back(max_codes);
  for (const auto& meta : odd) {
    for (float display : {0.001f, 1.0f, 100.0f, 999.0f, 5000.0f}) {
      for (float scene : {1.0f, 1000.0f, 1e30f}) {
        SCOPED_TRACE(std::to_string(display) + " " + std::to_string(scene));
        expect_usable(adjusted(meta, display, scene));
      }
    }
  }
}

TEST(VelmoraOotfAnyRecord, RandomRecordsGiveUsableParameters) {
  std::mt19937 rng(3);
  for (int round = 0; round < 2000; ++round) {
    HDR10PlusParsedMetaData meta;
    auto* bytes = reinterpret_cast<unsigned char*>(&meta);
    for (size_t i = 0; i < sizeof meta; ++i) bytes[i] = static_cast<unsigned char>(rng());
    meta.tone_mapping_flag[0] = static_cast<uint8_t>(rng() % 3);
    HDR10PlusCurveParams curve = filled_with_garbage();
    const float display = static_cast<float>(rng() % 12000 + 1);
    const float scene = static_cast<float>(rng() % 12000);
    get_adjusted_curve_params(&meta, &curve, display, scene);
    expect_usable(curve);
  }
}

// The module's whole arithmetic (its PQ pair, the 1.4 power, every blend)
// over a spread of records and displays; the digest is the same on every
// architecture.
TEST(VelmoraOotfGolden, SweepOfRecordsAndDisplays) {
  const HDR10PlusParsedMetaData records[] = {
      with_curve(400, 164, 240, {143, 298, 447, 592, 731, 864, 891, 917, 938}),
      with_curve(2000, kKneeX, kKneeY, {600, 900, 1000}),
      with_curve(350, 0, 0, {256, 512, 767}),
      without_curve(0),
      without_curve(263),
      without_curve(9111),
  };
  velmora_test::FloatDigest digest;
  for (const auto& meta : records) {
    for (float scene : {275.6f, 584.3f, 1181.0f, 4000.0f, 10000.0f}) {
      for (float display = 1.0f; display < 12000.0f; display *= 1.07f) {
        HDR10PlusCurveParams c = adjusted(meta, display, scene);
        digest.add(&c.knee_point_x, 2);
        digest.add_word(c.num_bezier_curve_anchors);
        digest.add(c.bezier_curve_anchors, 15);
      }
    }
  }
  velmora_test::expect_golden("velmoraootf.golden", "sweep", digest.hex());
}

TEST(VelmoraOotfVersion, ReportsItsMajor) {
  int32_t major = 0, minor = -1;
  EXPECT_EQ(get_version_ootf(&major, &minor), 0);
  EXPECT_EQ(major, 1804);
  EXPECT_EQ(minor, 0);
  EXPECT_EQ(get_version_ootf(nullptr, &minor), -22);
}

}  // namespace
