#include "plot/error_map.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "plot/chart.h"
#include "support/command.h"
#include "support/number_text.h"

namespace velmora_cli {

namespace {

// Stops of the scale at equal steps (an approximation of the "inferno"
// map): lightness rises monotonically, so a grey print still orders it.
constexpr std::array<MapColour, 5> kStops = {{{0.0, 0.0, 0.02},
                                              {0.34, 0.06, 0.43},
                                              {0.73, 0.21, 0.33},
                                              {0.98, 0.55, 0.04},
                                              {0.99, 1.0, 0.64}}};
// The legend's ticks: the top in quarters.
constexpr int kTickSteps = 4;

uint32_t packed(const MapColour& c) {
  auto byte = [](double v) { return static_cast<uint32_t>(std::lround(255.0 * std::clamp(v, 0.0, 1.0))); };
  return 0xFF000000u | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

}  // namespace

MapColour map_colour(double fraction) {
  const double f = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
  const double at = f * static_cast<double>(kStops.size() - 1);
  const size_t i = std::min(kStops.size() - 2, static_cast<size_t>(at));
  const double t = at - static_cast<double>(i);
  const MapColour& a = kStops[i];
  const MapColour& b = kStops[i + 1];
  return {a.r + t * (b.r - a.r), a.g + t * (b.g - a.g), a.b + t * (b.b - a.b)};
}

std::string error_map_png(const float* values, int width, int height, double top, const std::string& quantity) {
  // The legend's strip scales with the picture, and keeps room for its
  // text on a small one.
  const int strip = std::max(64, height / 10);
  const double text_size = strip * 0.2;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height + strip);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    throw CommandError("cannot draw the map: out of memory");
  }
  cairo_surface_flush(surface);
  auto* pixels = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(pixels + static_cast<ptrdiff_t>(y) * stride);
    for (int x = 0; x < width; ++x)
      row[x] = packed(map_colour(static_cast<double>(values[static_cast<size_t>(y) * width + x]) / top));
  }
  cairo_surface_mark_dirty(surface);

  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
  cairo_rectangle(cr, 0, height, width, strip);
  cairo_fill(cr);
  // The bar: the scale from 0 at its left to the top at its right.
  // Whole pixels: a column of the bar at a fraction of one would blend
  // with the white beside it.
  const double margin = std::round(std::max(16.0, width * 0.04));
  const double bar_left = margin, bar_right = width - margin;
  const double bar_top = std::round(height + strip * 0.1), bar_height = std::round(strip * 0.25);
  const int bar_pixels = std::max(1, static_cast<int>(bar_right - bar_left));
  for (int i = 0; i < bar_pixels; ++i) {
    const MapColour c = map_colour((i + 0.5) / bar_pixels);
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
    cairo_rectangle(cr, bar_left + i, bar_top, 1.0, bar_height);
    cairo_fill(cr);
  }
  cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
  cairo_set_line_width(cr, 1.0);
  cairo_rectangle(cr, bar_left, bar_top, bar_right - bar_left, bar_height);
  cairo_stroke(cr);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, text_size);
  const double label_y = bar_top + bar_height + text_size * 1.15;
  for (int k = 0; k <= kTickSteps; ++k) {
    const double x = bar_left + (bar_right - bar_left) * k / kTickSteps;
    cairo_move_to(cr, x, bar_top + bar_height);
    cairo_line_to(cr, x, bar_top + bar_height + text_size * 0.25);
    cairo_stroke(cr);
    std::string label = number_text(top * k / kTickSteps);
    if (k == kTickSteps) label = "≥ " + label;
    cairo_text_extents_t e;
    cairo_text_extents(cr, label.c_str(), &e);
    // The ends' labels stay within the picture.
    const double left = std::clamp(x - e.x_advance / 2.0, 2.0, width - e.x_advance - 2.0);
    cairo_move_to(cr, left, label_y);
    cairo_show_text(cr, label.c_str());
  }
  cairo_text_extents_t e;
  cairo_text_extents(cr, quantity.c_str(), &e);
  cairo_move_to(cr, (width - e.x_advance) / 2.0, height + strip * 0.9);
  cairo_show_text(cr, quantity.c_str());
  cairo_destroy(cr);
  std::string png;
  try {
    png = encoded_png(surface);
  } catch (...) {
    cairo_surface_destroy(surface);
    throw;
  }
  cairo_surface_destroy(surface);
  return png;
}

}  // namespace velmora_cli
