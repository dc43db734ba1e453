// The metadata chart draws each statistic at its level on the PQ axis, and
// steps (never joins) at a scene change.
#include "plot/metadata_chart.h"

#include <gtest/gtest.h>

#include "tools/velmora/plot/chart_image.h"

namespace {

using namespace velmora_cli;
using velmora_test::near;

FrameStatistics frame(double r, double g, double b, double average) {
  FrameStatistics s;
  s.present = true;
  s.maxscl[0] = r;
  s.maxscl[1] = g;
  s.maxscl[2] = b;
  s.average_maxrgb = average;
  return s;
}

TEST(MetadataChart, StatisticsAtTheirLevelsAndAStepAtASceneChange) {
  MetadataFigure f;
  f.title = "known statistics";
  for (int i = 0; i < 10; ++i) f.frames.push_back(i < 5 ? frame(1000, 100, 10, 1) : frame(3000, 300, 30, 3));
  f.scene_starts = {5};
  const auto chart = metadata_chart(f, ChartFormat::png);
  const velmora_test::Picture p = velmora_test::decode_png(chart->finish());
  ASSERT_EQ(p.width, 1200);
  const uint32_t kRed = 0xd92626, kGreen = 0x1a9926, kBlue = 0x264de6, kBlack = 0x1a1a1a;
  struct Level {
    double frame, cd_m2;
    uint32_t colour;
  };
  for (const Level& l : {Level{2, 1000, kRed}, Level{2, 100, kGreen}, Level{2, 10, kBlue}, Level{2, 1, kBlack},
                         Level{7, 3000, kRed}, Level{7, 300, kGreen}, Level{7, 30, kBlue}, Level{7, 3, kBlack}}) {
    const int x = static_cast<int>(chart->x_pixel(l.frame)), y = static_cast<int>(chart->y_pixel(l.cd_m2));
    // A 2-pixel line: a row at or next to the level is fully covered.
    EXPECT_TRUE(near(p.at(x, y), l.colour, 12) || near(p.at(x, y - 1), l.colour, 12) ||
                near(p.at(x, y + 1), l.colour, 12))
        << l.frame << ", " << l.cd_m2 << " cd/m2: " << std::hex << p.at(x, y);
  }
  // Between frames 4 and 5, a quarter of a frame from the change, no line
  // climbs from one scene's level to the next.
  const int x = static_cast<int>(chart->x_pixel(4.25));
  for (int y = static_cast<int>(chart->y_pixel(2900)); y < chart->y_pixel(1100); ++y)
    EXPECT_EQ(p.at(x, y), 0xffffffu) << "row " << y;
}

// maxSCL R equal to B (white or magenta light): both show, B wider under
// R, at the level. Between the two, neither hides the other.
TEST(MetadataChart, EqualMaxsclComponentsAllShow) {
  MetadataFigure f;
  f.title = "equal components";
  for (int i = 0; i < 4; ++i) f.frames.push_back(frame(1000, 100, 1000, 1));
  const auto chart = metadata_chart(f, ChartFormat::png);
  const velmora_test::Picture p = velmora_test::decode_png(chart->finish());
  const uint32_t kRed = 0xd92626, kBlue = 0x264de6;
  const int x = static_cast<int>(chart->x_pixel(1.5)), y = static_cast<int>(chart->y_pixel(1000));
  bool red = false, blue = false;
  for (int dy = -4; dy <= 4; ++dy) {
    red = red || near(p.at(x, y + dy), kRed, 12);
    blue = blue || near(p.at(x, y + dy), kBlue, 12);
  }
  EXPECT_TRUE(red);
  EXPECT_TRUE(blue);
}

// The bands a distribution is drawn as, named by the percentiles they span.
TEST(MetadataChart, BandsPairTheEntriesFromTheOutsideIn) {
  auto with = [](std::vector<unsigned> percentages) {
    FrameStatistics s = frame(1, 1, 1, 1);
    for (unsigned p : percentages) s.percentiles.push_back({p, 1.0});
    return percentile_bands(s);
  };
  using Bands = std::vector<std::pair<unsigned, unsigned>>;
  EXPECT_EQ(with({1, 25, 50, 75, 90, 95, 99}), (Bands{{1, 99}, {25, 95}, {50, 90}}));
  EXPECT_EQ(with({25, 50, 75, 99}), (Bands{{25, 99}, {50, 75}}));
  EXPECT_EQ(with({50}), Bands{});
  EXPECT_EQ(with({}), Bands{});
}

}  // namespace
