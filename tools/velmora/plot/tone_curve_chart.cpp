/*
 * Draws tone curves on PQ axes and reads values off them between their samples. tone_curve_chart()
 * sizes both axes from the figure's peaks, then adds markers, curves, knees and legend to one
 * Chart, which the caller receives. pq_curve_at() interpolates in PQ signal rather than in cd/m2,
 * so its results lie on the straight segments as drawn.
 */
#include "plot/tone_curve_chart.h"

#include <algorithm>
#include <cstdio>
#include "host/pq_curve.h"

namespace velmora_cli {

namespace {

constexpr int kWidth = 900, kHeight = 760;
constexpr double kCurveWidth = 3.0;
constexpr Colour kMarker{0.45, 0.45, 0.45};
constexpr Colour kScenePeak{0.55, 0.25, 0.55};
constexpr Colour kPalette[10] = {{0.12, 0.47, 0.71}, {1.00, 0.50, 0.05}, {0.17, 0.63, 0.17}, {0.84, 0.15, 0.16},
                                 {0.58, 0.40, 0.74}, {0.55, 0.34, 0.29}, {0.89, 0.47, 0.76}, {0.50, 0.50, 0.50},
                                 {0.74, 0.74, 0.13}, {0.09, 0.75, 0.81}};

// The axis ends a display engineer reads off easily.
double axis_top(double largest) {
  // The first level not below the value wins: 650 gives 1000, exactly 1000 stays 1000, and
  // anything above 4000 takes the full PQ scale.
  for (double level : {100.0, 400.0, 1000.0, 4000.0})
    if (largest <= level) return level;
  return kPqFullScaleCdM2;
}

std::string cd_m2(double v) {
  char s[48];
  std::snprintf(s, sizeof s, "%g cd/m2", v);
  return s;
}

}  // namespace

Colour tone_curve_colour(size_t i) { return kPalette[i % 10]; }

double pq_curve_at(const Points& points, double input) {
  if (points.empty()) return 0.0;
  if (input <= points.front().first) return points.front().second;
  if (input >= points.back().first) return points.back().second;
  // The returns above leave input strictly between the end points, so the search finds neither
  // begin() nor end() and after - 1 is valid.
  const auto after = std::lower_bound(points.begin(), points.end(), input,
                                      [](const std::pair<double, double>& p, double x) { return p.first < x; });
  const auto before = after - 1;
  const double x0 = pq_signal(before->first), x1 = pq_signal(after->first);
  // Signals 0.50 and 0.60 around an input at 0.525 give t = 0.25, a quarter of the way between the
  // two output signals. Two inputs with equal signals would divide by zero, so t = 0 takes the
  // earlier output.
  const double t = x1 > x0 ? (pq_signal(input) - x0) / (x1 - x0) : 0.0;
  return pq_light(pq_signal(before->second) + t * (pq_signal(after->second) - pq_signal(before->second)));
}

std::unique_ptr<Chart> tone_curve_chart(const ToneCurveFigure& figure, ChartFormat format) {
  double largest_peak = 0.0;
  for (const ToneCurveSeries& c : figure.curves) largest_peak = std::max(largest_peak, c.display_peak);
  // Displays of 600 and 1000 with a scene peak of 3000 give an input axis to 4000 but an output
  // axis to 1000. Without curves the output axis ends at 100.
  Axis x{Axis::Scale::pq_luminance, 0.0, axis_top(std::max(largest_peak, figure.scene_peak)),
         "input luminance, cd/m2 (PQ scale)"};
  Axis y{Axis::Scale::pq_luminance, 0.0, axis_top(largest_peak), "display luminance, cd/m2 (PQ scale)"};
  auto chart = std::make_unique<Chart>(format, kWidth, kHeight, figure.title, x, y);

  std::vector<std::pair<std::string, Colour>> legend;
  // The scene peak first: the display peaks' labels keep clear of its line.
  chart->vertical_marker(figure.scene_peak, kScenePeak, "scene peak " + cd_m2(figure.scene_peak));
  for (size_t i = 0; i < figure.curves.size(); ++i)
    chart->horizontal_marker(figure.curves[i].display_peak, kMarker, "display peak " + cd_m2(figure.curves[i].display_peak));
  // The index picks the colour for line, legend entry and knee alike, so all three loops must keep
  // the same order.
  for (size_t i = 0; i < figure.curves.size(); ++i) {
    const ToneCurveSeries& c = figure.curves[i];
    chart->line(c.points, tone_curve_colour(i), kCurveWidth);
    legend.push_back({cd_m2(c.display_peak) + " display", tone_curve_colour(i)});
  }
  for (size_t i = 0; i < figure.curves.size(); ++i)
    chart->dot(figure.curves[i].knee_in, figure.curves[i].knee_out, tone_curve_colour(i), "knee");
  chart->legend(legend);
  return chart;
}

}  // namespace velmora_cli
