// A two-axis chart drawn with cairo and encoded as PNG or SVG: the frame,
// the axes with their ticks, and what the plots put on it. Luminance axes
// are on the PQ scale (ST 2084 signal), where equal steps look about as
// large to the eye.
#ifndef VELMORA_TOOLS_PLOT_CHART_H
#define VELMORA_TOOLS_PLOT_CHART_H

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora_cli {

enum class ChartFormat { png, svg };

// The PNG file of a cairo image surface (cairo_surface_t). Throws
// CommandError when cairo fails.
std::string encoded_png(struct _cairo_surface* surface);

// From the output's extension (.png, .svg; any case); nullopt for others.
std::optional<ChartFormat> chart_format_of(const std::string& path);

struct Colour {
  double r, g, b;  // 0..1
};

// One axis: how a value maps to a fraction 0..1 of the axis' length.
struct Axis {
  enum class Scale { linear, pq_luminance };
  Scale scale = Scale::linear;
  double low = 0.0, high = 1.0;  // values at the ends; cd/m2 for a luminance axis
  std::string label;
  double fraction(double value) const;
};

// (x, y) in the axes' values.
using Points = std::vector<std::pair<double, double>>;

class Chart {
 public:
  // Pixel size (SVG: points), title over the plotting area.
  Chart(ChartFormat format, int width, int height, const std::string& title, Axis x, Axis y);
  ~Chart();
  Chart(const Chart&) = delete;
  Chart& operator=(const Chart&) = delete;

  // Where a value lands, in pixels from the top left corner.
  double x_pixel(double x) const;
  double y_pixel(double y) const;

  // A line through the points, clipped to the plotting area: one path.
  void line(const Points& points, Colour colour, double width);
  // The area between two lines over the same x values, filled.
  void band(const std::vector<double>& x, const std::vector<double>& low, const std::vector<double>& high,
            Colour colour, double opacity);
  // Dashed markers across the plotting area, with a label at their end.
  void vertical_marker(double x, Colour colour, const std::string& label);
  void horizontal_marker(double y, Colour colour, const std::string& label);
  // A filled dot at a point, with a label beside it.
  void dot(double x, double y, Colour colour, const std::string& label);
  // Names and colours in a row above the plotting area.
  void legend(const std::vector<std::pair<std::string, Colour>>& entries);

  // Draws the axes over everything and returns the encoded file.
  std::string finish();

 private:
  struct Surface;
  void draw_axes();
  void text(double x, double y, const std::string& s, double size, double align);
  // The pixel width of `s` at `size`.
  double text_width(const std::string& s, double size);

  // A label already drawn, so that later ones keep clear of it.
  struct Label {
    double x0, x1, y0, y1;  // pixels
    std::string text;
  };
  std::vector<Label> labels_;
  std::vector<double> vertical_lines_;  // pixel x of the vertical markers

  ChartFormat format_;
  int width_, height_;
  Axis x_, y_;
  double left_, right_, top_, bottom_;  // the plotting area, pixels
  std::unique_ptr<Surface> surface_;
};

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_PLOT_CHART_H
