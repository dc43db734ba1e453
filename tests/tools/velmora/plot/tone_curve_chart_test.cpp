// The tone-curve chart puts a known curve where its values say, on PQ
// axes, and writes one SVG path per curve.
#include "plot/tone_curve_chart.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "host/pq_curve.h"
#include "tools/velmora/plot/chart_image.h"

namespace {

using namespace velmora_cli;
using velmora_test::near;

constexpr uint32_t kWhite = 0xffffff;

// A curve whose every point is known: out = in up to the display's peak,
// then the peak.
ToneCurveSeries clipping_curve(double peak) {
  ToneCurveSeries s;
  s.display_peak = peak;
  for (int i = 0; i <= 1000; ++i) {
    const double in = pq_light(i / 1000.0);
    s.points.push_back({in, std::min(in, peak)});
  }
  s.knee_in = s.knee_out = peak;
  return s;
}

ToneCurveFigure figure_of(std::vector<double> peaks) {
  ToneCurveFigure f;
  f.title = "known curves";
  f.scene_peak = 2000.0;
  for (double p : peaks) f.curves.push_back(clipping_curve(p));
  return f;
}

TEST(ToneCurveChart, TheCurvePassesWhereItsValuesAreAndNowhereElse) {
  const auto chart = tone_curve_chart(figure_of({400.0}), ChartFormat::png);
  const velmora_test::Picture p = velmora_test::decode_png(chart->finish());
  ASSERT_EQ(p.width, 900);
  const uint32_t curve = velmora_test::packed(tone_curve_colour(0));
  // On the curve: along the diagonal and along the flat part (which lies
  // over the peak's dashed marker); off it: well above and below, clear of
  // the markers.
  for (double in : {0.05, 0.5, 5.0, 50.0, 200.0, 1000.0, 3000.0}) {
    const double out = std::min(in, 400.0);
    const int x = static_cast<int>(chart->x_pixel(in)), y = static_cast<int>(chart->y_pixel(out));
    EXPECT_TRUE(near(p.at(x, y), curve)) << in << " cd/m2: " << std::hex << p.at(x, y);
    for (int dy : {-30, 30}) {
      const int off = y + dy;
      if (off < chart->y_pixel(10000.0) + 2 || off > chart->y_pixel(0.0) - 2) continue;
      EXPECT_EQ(p.at(x, off), kWhite) << in << " cd/m2, " << dy << " pixels off";
    }
  }
}

TEST(ToneCurveChart, SvgIsXmlWithOnePathPerCurve) {
  const std::vector<double> peaks = {100.0, 400.0, 1000.0};
  const auto chart = tone_curve_chart(figure_of(peaks), ChartFormat::svg);
  const velmora_test::SvgSummary svg = velmora_test::read_svg(chart->finish());
  ASSERT_TRUE(svg.well_formed);
  EXPECT_EQ(svg.root, "svg");
  for (size_t i = 0; i < peaks.size(); ++i) {
    const auto n = std::count_if(svg.path_strokes.begin(), svg.path_strokes.end(),
                                 [&](Colour c) { return velmora_test::same_colour(c, tone_curve_colour(i)); });
    EXPECT_EQ(n, 1) << "curve " << i;
  }
}

TEST(ChartFormat, FollowsTheExtension) {
  EXPECT_EQ(chart_format_of("a/b.png"), ChartFormat::png);
  EXPECT_EQ(chart_format_of("B.SVG"), ChartFormat::svg);
  EXPECT_EQ(chart_format_of("plot.jpg"), std::nullopt);
  EXPECT_EQ(chart_format_of("dir.png/plot"), std::nullopt);
}

}  // namespace
