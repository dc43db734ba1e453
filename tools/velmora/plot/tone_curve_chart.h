// One frame's tone curves for several displays on one chart: input
// luminance against output luminance, both on PQ-scaled axes, with each
// curve's knee, the scene peak and the display peaks marked.
#ifndef VELMORA_TOOLS_PLOT_TONE_CURVE_CHART_H
#define VELMORA_TOOLS_PLOT_TONE_CURVE_CHART_H

#include <memory>
#include <string>
#include <vector>

#include "plot/chart.h"

namespace velmora_cli {

struct ToneCurveSeries {
  double display_peak = 0.0;          // cd/m2
  Points points;                      // (input cd/m2, output cd/m2), input rising
  double knee_in = 0.0, knee_out = 0.0;  // cd/m2
};

struct ToneCurveFigure {
  std::string title;
  double scene_peak = 0.0;  // cd/m2
  std::vector<ToneCurveSeries> curves;
};

// The output of `points` (input rising) at `input`, cd/m2, along the
// straight segments the chart draws between them on its PQ axes; the end
// values outside them.
double pq_curve_at(const Points& points, double input);

// The colour of the i-th curve (they repeat after ten).
Colour tone_curve_colour(size_t i);

// The chart, ready to finish(). The input axis reaches the next common
// level at or above the scene peak and every display peak; the output axis
// the next at or above the largest display peak.
std::unique_ptr<Chart> tone_curve_chart(const ToneCurveFigure& figure, ChartFormat format);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_PLOT_TONE_CURVE_CHART_H
