// A picture of a difference at every pixel on a colour scale, with the
// scale drawn below it as a legend: where a LUT errs, and by how much.
#ifndef VELMORA_TOOLS_PLOT_ERROR_MAP_H
#define VELMORA_TOOLS_PLOT_ERROR_MAP_H

#include <string>

namespace velmora_cli {

// The scale's colour for a fraction 0..1 of its top (outside clamped):
// from black through purple, red and orange to pale yellow, rising in
// lightness all the way, so that more is brighter in colour and in grey.
struct MapColour {
  double r, g, b;
};
MapColour map_colour(double fraction);

// The PNG of `width` x `height` differences (row by row) on the scale from
// 0 to `top` (at and above: the top colour), and below them a strip with
// the scale, its ticks and what it measures (`quantity`). Throws
// CommandError when cairo fails.
std::string error_map_png(const float* values, int width, int height, double top, const std::string& quantity);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_PLOT_ERROR_MAP_H
