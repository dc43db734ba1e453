// Light statistics of pictures whose answers are worked out by hand from
// their codes: grey patches of known PQ codes, black bars, a lit window.
#include <gtest/gtest.h>

#include <cmath>

#include "host/pq_curve.h"
#include "render/light_statistics.h"

namespace {

using namespace velmora_cli;

// A limited-range grey of luma `code`: R' = G' = B' = (code - 64) / 876.
uint32_t grey_steps(int code) {
  return static_cast<uint32_t>(std::lround(pq_light((code - 64) / 876.0) * kLightStepsPerCdM2));
}

Picture grey_picture(int width, int height, int code) {
  Picture p;
  p.width = width;
  p.height = height;
  p.luma.assign(static_cast<size_t>(width) * height, static_cast<uint16_t>(code));
  p.cb.assign(p.luma.size(), 512);
  p.cr.assign(p.luma.size(), 512);
  return p;
}

void fill(Picture& p, const PixelWindow& w, int code) {
  for (int y = w.y; y < w.y + w.height; ++y)
    for (int x = w.x; x < w.x + w.width; ++x) p.luma[static_cast<size_t>(y) * p.width + x] = static_cast<uint16_t>(code);
}

TEST(LightStatistics, GreyPatchesGiveTheirPercentilesAverageAndPeak) {
  // 100 columns: 50 of code 300, 40 of code 500, 10 of code 700, by
  // columns over 10 rows.
  Picture p = grey_picture(100, 10, 300);
  fill(p, {50, 0, 40, 10}, 500);
  fill(p, {90, 0, 10, 10}, 700);
  const LightStatistics s = measure_light(p, {0, 0, 100, 10}, 3);
  EXPECT_EQ(s.pixels, 1000u);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(s.largest(c), grey_steps(700));
  EXPECT_EQ(s.percentile(1), grey_steps(300));
  EXPECT_EQ(s.percentile(50), grey_steps(300));   // the 500th of 1000
  EXPECT_EQ(s.percentile(50.1), grey_steps(500)); // the 501st
  EXPECT_EQ(s.percentile(90), grey_steps(500));
  EXPECT_EQ(s.percentile(99), grey_steps(700));
  const double mean = (500 * pq_light(236 / 876.0) + 400 * pq_light(436 / 876.0) + 100 * pq_light(636 / 876.0)) / 1000;
  EXPECT_NEAR(s.average(), mean * kLightStepsPerCdM2, 1.0);
}

TEST(LightStatistics, BarsAreFoundAndLeftOut) {
  // A 40x20 picture of code 400 in the middle of black bars.
  Picture p = grey_picture(60, 40, 64);
  fill(p, {10, 8, 40, 20}, 400);
  const PixelWindow lit = lit_window(p);
  EXPECT_EQ(lit.x, 10);
  EXPECT_EQ(lit.y, 8);
  EXPECT_EQ(lit.width, 40);
  EXPECT_EQ(lit.height, 20);
  const LightStatistics inside = measure_light(p, lit, 2);
  EXPECT_EQ(inside.percentile(1), grey_steps(400));
  EXPECT_EQ(inside.average(), grey_steps(400));
  // Measured whole, the bars pull the low percentiles and the average
  // down; pooled with as many black pixels, the window gives the same.
  const LightStatistics whole = measure_light(p, {0, 0, 60, 40}, 2);
  LightStatistics padded = inside;
  padded.add_black(60 * 40 - 40 * 20);
  EXPECT_EQ(whole.percentile(50), padded.percentile(50));
  EXPECT_EQ(whole.average(), padded.average());
  EXPECT_EQ(whole.percentile(1), 0u);
  EXPECT_TRUE(lit_window(grey_picture(8, 8, 64)).empty());
}

TEST(LightStatistics, TheFastTransferFunctionIsWithinATenThousandthOfACandela) {
  for (int i = 0; i <= 4096; ++i) {
    const double signal = i / 4096.0 + 0.3 / 65536.0;
    EXPECT_NEAR(pq_light_fast(std::fmin(signal, 1.0)), pq_light(std::fmin(signal, 1.0)), 1e-4) << i;
  }
}

}  // namespace
