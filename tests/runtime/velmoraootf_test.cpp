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
  //   knee y  w * 0.4 * 200 / 600 + (1 - w) * 0.2 * 600 / 1000 = 0.125052388555035
  //   Pk      w * Pk + (1 - w) * k / 4, Pk = 600, 900, 1000 / 1023
  const HDR10PlusParsedMetaData meta = with_curve(200, kKneeX, kKneeY, {600, 900, 1000});
  const HDR10PlusCurveParams c = adjusted(meta, 600.0f, 1000.0f);
  EXPECT_KNEE_X(c.knee_point_x, 0.2);
  EXPECT_ROUNDS_TO(c.knee_point_y, 0.125052388555035);
  expect_anchors(c, {0.377513545459727, 0.643904175486141, 0.836212861890346});

  // Just short of the scene peak only a trace of the metadata curve is left.
  const HDR10PlusCurveParams near = adjusted(meta, 999.9f, 1000.0f);
  EXPECT_NEAR(near.knee_point_y, 0.2, 1e-4);
  for (int k = 1; k <= 3; ++k) EXPECT_NEAR(near.bezier_curve_anchors[k - 1], k / 4.0, 1e-4);
}

TEST(VelmoraOotfMetadataCurve, DimmerDisplayCompressesHarder) {
  // T = 1000, S = 2000, D = 500: u = 0.5; knee (0.1, 0.2);
  // sigma = (0.2 / 0.1)(0.9 / 0.8) = 2.25, continuous P1 = 2.25 / 4 = 0.5625;
  //   P1 = 0.5 * 600 / 1023 + 0.5 * 0.5625, Pk = 0.5 * Pk + 0.5 for k >= 2.
  const HDR10PlusParsedMetaData meta = with_curve(1000, kKneeX, kKneeY, {600, 900, 1000});
  const HDR10PlusCurveParams c = adjusted(meta, 500.0f, 2000.0f);
  EXPECT_KNEE_X(c.knee_point_x, 0.1);
  EXPECT_ROUNDS_TO(c.knee_point_y, 0.2);
  expect_anchors(c, {0.574505131964809, 0.939882697947214, 0.988758553274682});
}

TEST(VelmoraOotfMetadataCurve, FarBelowTheTargetTheSlopeIsContinuousAtTheKnee) {
  const HDR10PlusParsedMetaData meta = with_curve(1000, kKneeX, kKneeY, {600, 900, 1000});
  const HDR10PlusCurveParams c = adjusted(meta, 0.01f, 2000.0f);
  const double kx = c.knee_point_x, ky = c.knee_point_y;
  EXPECT_NEAR(ky / kx, 2.0, 1e-6);  // the knee kept its line
  // Slope of the Bezier segment leaving the knee: (1 - ky) / (1 - kx) * n * P1.
  const double bezier_slope = (1.0 - ky) / (1.0 - kx) * 4.0 * c.bezier_curve_anchors[0];
  EXPECT_NEAR(bezier_slope, 2.0, 1e-4);
  EXPECT_NEAR(c.bezier_curve_anchors[1], 1.0, 1e-5);
}

TEST(VelmoraOotfMetadataCurve, TargetAboveTheScenePeak) {
  // T = 2000, S = 1000: compressed with u = D / 1000, and moved towards the
  // identity above 1000 * 1000 / 2000 = 500.
  const HDR10PlusParsedMetaData meta = with_curve(2000, kKneeX, kKneeY, {600, 900, 1000});
  // D = 400: u = 0.4, knee (0.08, 0.16), sigma = 2 * 0.92 / 0.84, P1 from it.
  HDR10PlusCurveParams c = adjusted(meta, 400.0f, 1000.0f);
  EXPECT_KNEE_X(c.knee_point_x, 0.08);
  EXPECT_ROUNDS_TO(c.knee_point_y, 0.16);
  expect_anchors(c, {0.563175534143276, 0.951906158357771, 0.991006842619746});
  // D = 750: u = 0.75, then w = (250 / 500)^1.4 towards the identity.
  c = adjusted(meta, 750.0f, 1000.0f);
  EXPECT_KNEE_X(c.knee_point_x, 0.15);
  EXPECT_ROUNDS_TO(c.knee_point_y, 0.183549214055175);
  expect_anchors(c, {0.379468118168688, 0.655294274318056, 0.838342717769484});
  // The target is clamped to the scene peak: any target above it compresses
  // alike where the band has not begun.
  const HDR10PlusCurveParams far = adjusted(with_curve(9998, kKneeX, kKneeY, {600, 900, 1000}),
                                            90.0f, 1000.0f);
  const HDR10PlusCurveParams near = adjusted(with_curve(1100, kKneeX, kKneeY, {600, 900, 1000}),
                                             90.0f, 1000.0f);
  EXPECT_EQ(std::memcmp(&far, &near, sizeof far), 0);
}

TEST(VelmoraOotfMetadataCurve, KneeAtTheEndIsAGainThatRisesForDimmerDisplays) {
  const HDR10PlusParsedMetaData meta = with_curve(400, 4095, 2000, {});
  HDR10PlusCurveParams c = adjusted(meta, 400.0f, 1000.0f);
  EXPECT_EQ(c.knee_point_x, 1.0f);
  EXPECT_EQ(c.knee_point_y, 2000.0f / 4095.0f);
  EXPECT_EQ(c.num_bezier_curve_anchors, 0);
  // D = 100: u = 0.25, gain 0.25 * 2000 / 4095 + 0.75.
  c = adjusted(meta, 100.0f, 1000.0f);
  EXPECT_EQ(c.knee_point_x, 1.0f);
  EXPECT_ROUNDS_TO(c.knee_point_y, 0.25 * 2000.0 / 4095.0 + 0.75);
}

TEST(VelmoraOotfSceneCurve, KneeFromTheAverageOnThePqScale) {
  // S = 4000, D = 1000, average 50 cd/m2 (code 500), worked in PQ:
  //   rho = Q(50) / Q(4000) = 0.487807489663362, inside [0.1, 0.8]
  //   Qk = Q(50) = 0.440281573420461, Kx = 50 / 4000 = 0.0125
  //   Qo = rho Q(1000) + (1 - rho) Q(1000) / Q(4000) (Qk - rho Q(1000))
  //      = 0.398120274111260, Ky = L(Qo) / 1000 = 0.0317852159119186
  //   sigma = (Ky / Kx)(1 - Kx) / (1 - Ky) = 2.59346593163891: n = 3,
  //   P1 = sigma / 3, P2 = 1.
  const HDR10PlusCurveParams c = adjusted(without_curve(500), 1000.0f, 4000.0f);
  EXPECT_KNEE_X(c.knee_point_x, 0.0125);
  EXPECT_ROUNDS_TO(c.knee_point_y, 0.0317852159119186);
  expect_anchors(c, {0.864488643879635, 1.0});
}

TEST(VelmoraOotfSceneCurve, KneeHeldBetweenATenthAndFourFifthsOfThePeak) {
  struct Case {
    uint32_t average;
    float display, scene;
    double kx, ky;
    std::vector<double> anchors;
  };
  const Case cases[] = {
      // All statistics 0: rho = 0.1, Kx = L(0.1 Q(4000)) / 4000, n = 4.
      {0, 1000.0f, 4000.0f, 6.21741038161421e-05, 0.000223011864457793,
       {0.896867536069317, 1.0, 1.0}},
      // An average above the peak: rho = 0.8, n = 2.
      {131071, 1000.0f, 4000.0f, 0.190193810188544, 0.299125214867353, {0.908588645375447}},
      // A dim display under the brightest scene: sigma = 18.03 > 16, so the
      // order stops at 16 and P1 at 1 (a gentler slope above the knee).
      {500, 100.0f, 10000.0f, 0.005, 0.0830898062613932, std::vector<double>(15, 1.0)},
      // Almost at the scene peak: close to the identity, Ky = Kx, B(t) = t.
      {5000, 999.9f, 1000.0f, 0.247412080893080, 0.247420453208758, {0.500022482380114}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.average);
    const HDR10PlusCurveParams p = adjusted(without_curve(c.average), c.display, c.scene);
    EXPECT_KNEE_X(p.knee_point_x, c.kx);
    EXPECT_ROUNDS_TO(p.knee_point_y, c.ky);
    expect_anchors(p, c.anchors);
  }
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
