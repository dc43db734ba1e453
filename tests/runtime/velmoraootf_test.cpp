#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "velmora/velmoraootf.h"

namespace {

HDR10PlusCurveParams filled_with_garbage() {
  HDR10PlusCurveParams curve;
  std::memset(&curve, 0x7F, sizeof curve);  // 0x7F7F7F7F is a large float
  return curve;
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

TEST(VelmoraOotf, IdentityWhenTheDisplayReachesTheScene) {
  HDR10PlusParsedMetaData meta{};
  meta.tone_mapping_flag[0] = 1;
  meta.knee_point_x[0] = 1000;
  meta.knee_point_y[0] = 2000;
  for (const float display : {1000.0f, 4000.0f}) {
    HDR10PlusCurveParams curve = filled_with_garbage();
    ASSERT_EQ(get_adjusted_curve_params(&meta, &curve, display, 1000.0f), 0);
    EXPECT_EQ(curve.knee_point_x, 0.0f);
    EXPECT_EQ(curve.knee_point_y, 0.0f);
    EXPECT_EQ(curve.num_bezier_curve_anchors, 0);
  }
  // Luminances that are no luminance at all get the identity too.
  for (const float bad : {0.0f, -5.0f, std::nanf(""), INFINITY}) {
    HDR10PlusCurveParams curve = filled_with_garbage();
    get_adjusted_curve_params(&meta, &curve, bad, 1000.0f);
    EXPECT_EQ(curve.num_bezier_curve_anchors, 0);
    get_adjusted_curve_params(&meta, &curve, 500.0f, bad);
    EXPECT_EQ(curve.num_bezier_curve_anchors, 0);
  }
}

TEST(VelmoraOotf, TakesTheMetadataCurve) {
  HDR10PlusParsedMetaData meta{};
  meta.tone_mapping_flag[0] = 1;
  meta.knee_point_x[0] = 4095;
  meta.knee_point_y[0] = 2048;
  meta.num_bezier_curve_anchors[0] = 3;
  meta.bezier_curve_anchors[0][0] = 1023;
  meta.bezier_curve_anchors[0][1] = 200;  // falls: held at the one before
  meta.bezier_curve_anchors[0][2] = 1023;
  HDR10PlusCurveParams curve = filled_with_garbage();
  get_adjusted_curve_params(&meta, &curve, 400.0f, 1000.0f);
  EXPECT_EQ(curve.knee_point_x, 1.0f);
  EXPECT_EQ(curve.knee_point_y, 2048.0f / 4095.0f);
  ASSERT_EQ(curve.num_bezier_curve_anchors, 3);
  EXPECT_EQ(curve.bezier_curve_anchors[0], 1.0f);
  EXPECT_EQ(curve.bezier_curve_anchors[1], 1.0f);
  EXPECT_EQ(curve.bezier_curve_anchors[2], 1.0f);
  EXPECT_EQ(curve.bezier_curve_anchors[3], 0.0f);
}

TEST(VelmoraOotf, DefaultCurveIsSlopeContinuous) {
  HDR10PlusParsedMetaData meta{};
  HDR10PlusCurveParams curve = filled_with_garbage();
  get_adjusted_curve_params(&meta, &curve, 500.0f, 1000.0f);
  EXPECT_EQ(curve.knee_point_x, 0.25f);
  EXPECT_EQ(curve.knee_point_y, 0.5f);
  // Slope below the knee 2; above it (1 - Ky) * n * P1 / (1 - Kx), which is
  // 2 for the order n = 3 and P1 = 1.
  ASSERT_EQ(curve.num_bezier_curve_anchors, 2);
  EXPECT_EQ(curve.bezier_curve_anchors[0], 1.0f);
  EXPECT_EQ(curve.bezier_curve_anchors[1], 1.0f);

  // D = 900, S = 1000: Kx = 0.45, sigma = (0.5 / 0.45) * 0.55 / 0.5 = 1.2222,
  // order 2, P1 = 0.6111.
  get_adjusted_curve_params(&meta, &curve, 900.0f, 1000.0f);
  ASSERT_EQ(curve.num_bezier_curve_anchors, 1);
  EXPECT_NEAR(curve.bezier_curve_anchors[0], 0.61111f, 1e-5f);
  expect_usable(curve);
}

TEST(VelmoraOotf, AnyRecordGivesUsableParameters) {
  std::mt19937 rng(3);
  for (int round = 0; round < 2000; ++round) {
    HDR10PlusParsedMetaData meta;
    auto* bytes = reinterpret_cast<unsigned char*>(&meta);
    for (size_t i = 0; i < sizeof meta; ++i) bytes[i] = static_cast<unsigned char>(rng());
    meta.tone_mapping_flag[0] = static_cast<uint8_t>(rng() % 3);
    HDR10PlusCurveParams curve = filled_with_garbage();
    const float display = static_cast<float>(rng() % 12000);
    const float scene = static_cast<float>(rng() % 12000);
    get_adjusted_curve_params(&meta, &curve, display, scene);
    expect_usable(curve);
  }
}

TEST(VelmoraOotf, ReportsItsMajor) {
  int32_t major = 0, minor = -1;
  EXPECT_EQ(get_version_ootf(&major, &minor), 0);
  EXPECT_EQ(major, 1804);
  EXPECT_EQ(minor, 0);
}

}  // namespace
