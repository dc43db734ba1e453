// The metadata of a whole input over its frames: maxSCL R, G and B, the
// average maxRGB and the maxRGB percentile bands of each frame's first
// window, with the scene changes marked, on a PQ-scaled luminance axis.
#ifndef VELMORA_TOOLS_PLOT_METADATA_CHART_H
#define VELMORA_TOOLS_PLOT_METADATA_CHART_H

#include <memory>
#include <string>
#include <vector>

#include "plot/chart.h"

namespace velmora_cli {

// One frame's statistics, cd/m2.
struct FrameStatistics {
  bool present = false;  // false for a frame before any payload
  double maxscl[3] = {0, 0, 0};
  double average_maxrgb = 0.0;
  // (percentage, maxRGB) by rising percentage.
  std::vector<std::pair<unsigned, double>> percentiles;
};

struct MetadataFigure {
  std::string title;
  // Presentation order; point i stands for frames i * frames_per_point to
  // (i + 1) * frames_per_point - 1.
  std::vector<FrameStatistics> frames;
  size_t frames_per_point = 1;
  std::vector<size_t> scene_starts;  // frames where a new scene begins (not 0), rising
};

std::unique_ptr<Chart> metadata_chart(const MetadataFigure& figure, ChartFormat format);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_PLOT_METADATA_CHART_H
