#include "render/picture_label.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace velmora_cli {

namespace {
// The box's share of the picture under it and the text's code value.
constexpr double kBoxOpacity = 0.6;
constexpr double kWhite = 65535.0;
// The box's margin around the text, in its size.
constexpr double kPadding = 0.4;

// The text's advance at `size`, measured on a scratch surface.
double text_advance(const std::string& text, double size) {
  cairo_surface_t* probe = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* measure = cairo_create(probe);
  cairo_select_font_face(measure, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(measure, size);
  cairo_text_extents_t extents;
  cairo_text_extents(measure, text.c_str(), &extents);
  cairo_destroy(measure);
  cairo_surface_destroy(probe);
  return extents.x_advance;
}

}  // namespace

double label_width(const std::string& text, double size) {
  return std::ceil(text_advance(text, size) + 2 * kPadding * size);
}

double size_to_fit(const std::vector<std::string>& texts, double size, double room) {
  // Glyphs do not scale quite linearly (hinting): shrink until each fits.
  for (int tries = 0; tries < 8; ++tries) {
    double widest = 0;
    for (const std::string& t : texts) widest = std::max(widest, label_width(t, size));
    if (widest <= room || size <= 1.0) return size;
    size = std::max(1.0, size * room / widest * 0.99);
  }
  return size;
}

void draw_label(uint16_t* codes, int width, int height, int x, int y, const std::string& text, double size) {
  // Measured first, then drawn on a surface of the box's size.
  const double pad = kPadding * size;
  const int box_w = static_cast<int>(label_width(text, size));
  const int box_h = static_cast<int>(std::ceil(1.3 * size + 2 * pad));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, box_w, box_h);
  cairo_t* cr = cairo_create(surface);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, size);
  cairo_move_to(cr, pad, pad + size);
  cairo_show_text(cr, text.c_str());
  cairo_destroy(cr);
  cairo_surface_flush(surface);

  const unsigned char* alpha = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int row = 0; row < box_h; ++row) {
    const int py = y + row;
    if (py < 0 || py >= height) continue;
    for (int col = 0; col < box_w; ++col) {
      const int px = x + col;
      if (px < 0 || px >= width) continue;
      const double a = alpha[row * stride + col] / 255.0;
      uint16_t* pixel = codes + 3 * (static_cast<size_t>(py) * width + px);
      for (int c = 0; c < 3; ++c) {
        const double under = pixel[c] * (1.0 - kBoxOpacity);
        pixel[c] = static_cast<uint16_t>(std::lround(under * (1.0 - a) + kWhite * a));
      }
    }
  }
  cairo_surface_destroy(surface);
}

}  // namespace velmora_cli
