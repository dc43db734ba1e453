// ΔE_ITP and its figures.
#include "render/delta_e_itp.h"

#include <gtest/gtest.h>

#include "render/lut_lookup.h"
#include "host/pq_curve.h"

namespace {

using namespace velmora_cli;

// Greys differ in I alone: PQ(100 cd/m2) = 0.508078 and PQ(1000 cd/m2) =
// 0.751827, so 720 times their difference.
TEST(DeltaEItp, OfGreysIsTheirPqDifferenceTimes720) {
  const float a[3] = {100.0f, 100.0f, 100.0f}, b[3] = {1000.0f, 1000.0f, 1000.0f};
  const Ictcp grey = ictcp_of_p3(a);
  EXPECT_NEAR(grey.ct, 0.0, 1e-6);
  EXPECT_NEAR(grey.cp, 0.0, 1e-6);
  EXPECT_NEAR(grey.i, 0.508078, 1e-5);
  EXPECT_NEAR(delta_e_itp(grey, ictcp_of_p3(b)), 720.0 * (0.751827 - 0.508078), 0.01);
  EXPECT_EQ(delta_e_itp(grey, grey), 0.0);
  // A chroma difference counts too: red against grey of similar light.
  const float red[3] = {200.0f, 60.0f, 60.0f};
  EXPECT_GT(delta_e_itp(grey, ictcp_of_p3(red)), 20.0);
}

TEST(DeltaEItp, LevelsSplitAtOneTenAndAHundred) {
  struct Case {
    double cd_m2;
    LightLevel level;
  } const cases[] = {{0.0, kBelow1},       {0.99, kBelow1},       {1.0, kFrom1To10},  {9.99, kFrom1To10},
                     {10.0, kFrom10To100}, {100.0, kFrom10To100}, {100.5, kAbove100}, {4000.0, kAbove100}};
  for (const Case& c : cases) EXPECT_EQ(light_level_of(c.cd_m2), c.level) << c.cd_m2;
}

// A source pixel's level is that of its BT.2020 luminance: a pure
// primary counts with its luma weight only.
TEST(DeltaEItp, SourceLevelIsThatOfTheCodesLuminance) {
  auto code = [](double cd_m2) { return static_cast<float>(pq_signal(cd_m2) * kLargestGridCode); };
  struct Case {
    float r, g, b;
    LightLevel level;
  } const cases[] = {
      {0.0f, 0.0f, 0.0f, kBelow1},
      {code(50.0), code(50.0), code(50.0), kFrom10To100},
      {code(150.0), code(150.0), code(150.0), kAbove100},
      {code(300.0), 0.0f, 0.0f, kFrom10To100},   // red: 0.2627 x 300 = 79 cd/m2
      {code(300.0), code(300.0), 0.0f, kAbove100},  // yellow: 0.9407 x 300
      {0.0f, 0.0f, code(150.0), kFrom1To10},     // blue: 0.0593 x 150 = 8.9 cd/m2
  };
  for (const Case& c : cases) {
    const float codes[3] = {c.r, c.g, c.b};
    EXPECT_EQ(source_light_level(codes), c.level) << c.r << " " << c.g << " " << c.b;
  }
}

TEST(DeltaEItp, FiguresGiveMeanPercentileAndMaximumAndMergeAsOne) {
  ErrorFigures whole, low, high;
  for (int i = 0; i < 100; ++i) {
    const double d = 0.01 * i + 0.005;
    whole.add(d);
    (i < 50 ? low : high).add(d);
  }
  EXPECT_EQ(whole.count(), 100u);
  EXPECT_NEAR(whole.mean(), 0.5, 1e-12);
  EXPECT_DOUBLE_EQ(whole.max(), 0.995);
  // 99 of the 100 lie at or below 0.985, in the step up to 0.99.
  EXPECT_NEAR(whole.percentile_99(), 0.99, 1e-12);
  low.merge(high);
  EXPECT_EQ(low.count(), whole.count());
  EXPECT_EQ(low.max(), whole.max());
  EXPECT_EQ(low.percentile_99(), whole.percentile_99());
  EXPECT_EQ(ErrorFigures().percentile_99(), 0.0);
  // Beyond the histogram the maximum stands in.
  ErrorFigures far;
  far.add(500.0);
  EXPECT_EQ(far.percentile_99(), 500.0);
}

}  // namespace
