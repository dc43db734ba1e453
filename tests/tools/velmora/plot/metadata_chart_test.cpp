// The metadata chart draws each statistic at its level on the PQ axis, and
// steps (never joins) at a scene change.
#include "plot/metadata_chart.h"

#include <gtest/gtest.h>

#include <memory>

#include "media/hdr10plus_t35.h"
#include "media/t35_encoder.h"
#include "plot/metadata_figure.h"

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

// A film many times the chart's width is merged in twos as it comes:
// maxSCL the largest of the frames a point stands for, the average their
// mean, and the chart still steps at the frame where a scene changes.
TEST(MetadataFigure, MergedPointsKeepThePeakTheMeanAndTheSceneChange) {
  MetadataFigure f;
  MetadataFigureSink sink(f, 4);
  std::shared_ptr<velmora_media::StreamPayload> payload;
  for (size_t n = 0; n < 16; ++n) {
    HDR10PlusParsedMetaData m = velmora_media::blank_hdr10plus_record();
    m.num_windows = 1;
    // Scene 1 from frame 8; within each scene the peak climbs frame by frame.
    const uint32_t base = n < 8 ? 1000 : 30000;
    m.maxscl[0][0] = m.maxscl[0][1] = m.maxscl[0][2] = base + static_cast<uint32_t>(n % 8) * 10;
    m.average_maxrgb[0] = n < 8 ? static_cast<uint32_t>(10 * (n % 4)) : 300;
    if (n == 0 || n == 8 || n % 2 == 1) {  // a new payload for a scene change and every odd frame
      payload = std::make_shared<velmora_media::StreamPayload>();
      payload->index = n;
      payload->bytes = velmora_media::encode_t35_payload(m);
    }
    velmora_media::StreamFrame frame;
    frame.number = n;
    frame.payload = payload;
    frame.scene_id = n < 8 ? 0 : 1;
    sink.frame(frame);
  }
  ASSERT_EQ(f.frames_per_point, 4u);
  ASSERT_EQ(f.frames.size(), 4u);
  EXPECT_EQ(f.scene_starts, (std::vector<size_t>{8}));
  // Frames 0 to 3 carry maxSCL 100, 101, 101, 103 cd/m2 (a payload
  // every odd frame, kept by the next) and averages 0, 1, 1 and 3 cd/m2.
  EXPECT_DOUBLE_EQ(f.frames[0].maxscl[0], 103.0);
  EXPECT_NEAR(f.frames[0].average_maxrgb, 1.25, 1e-9);
  EXPECT_DOUBLE_EQ(f.frames[3].maxscl[0], 3007.0);
  EXPECT_NEAR(f.frames[3].average_maxrgb, 30.0, 1e-9);

  const auto chart = metadata_chart(f, ChartFormat::png);
  const velmora_test::Picture p = velmora_test::decode_png(chart->finish());
  // The axis counts frames: the last two points stand at frames 9.5 and
  // 13.5 (3005 and 3007 cd/m2), and half
  // way between frames 7 and 8 no line climbs from one scene to the next
  // (maxSCL B, drawn over R and G at the same level).
  const uint32_t kBlue = 0x264de6;
  const int x = static_cast<int>(chart->x_pixel(11.5)), y = static_cast<int>(chart->y_pixel(3006));
  EXPECT_TRUE(near(p.at(x, y), kBlue, 12) || near(p.at(x, y - 1), kBlue, 12) || near(p.at(x, y + 1), kBlue, 12));
  const int between = static_cast<int>(chart->x_pixel(7.5) + 2);
  for (int row = static_cast<int>(chart->y_pixel(2900)); row < chart->y_pixel(120); ++row)
    EXPECT_FALSE(near(p.at(between, row), kBlue, 40)) << "row " << row;
}

}  // namespace
