// Reading back what a chart wrote: PNG pixels through cairo, SVG paths
// through expat.
#ifndef VELMORA_TESTS_TOOLS_PLOT_CHART_IMAGE_H
#define VELMORA_TESTS_TOOLS_PLOT_CHART_IMAGE_H

#include <cairo.h>
#include <expat.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plot/chart.h"

namespace velmora_test {

// A decoded PNG, 8 bits per channel.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, row-major
  // Neither coordinate is checked: x must lie in 0 to width - 1 and y in 0 to height - 1. A
  // negative x would silently read the row above.
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Bytes that cairo cannot decode give a Picture of width 0 with no pixels, so check the width
// before calling at().
inline Picture decode_png(const std::string& bytes) {
  struct Reader {
    const std::string* bytes;
    size_t at;
  } reader{&bytes, 0};
  cairo_surface_t* s = cairo_image_surface_create_from_png_stream(
      [](void* closure, unsigned char* data, unsigned int length) {
        auto* r = static_cast<Reader*>(closure);
        // Cairo wants exactly `length` bytes or an error, so a truncated PNG fails here instead of
        // reading past the string.
        if (r->at + length > r->bytes->size()) return CAIRO_STATUS_READ_ERROR;
        std::memcpy(data, r->bytes->data() + r->at, length);
        r->at += length;
        return CAIRO_STATUS_SUCCESS;
      },
      &reader);
  Picture p;
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    // Cairo requires a flush before the pixel memory is read directly.
    cairo_surface_flush(s);
    p.width = cairo_image_surface_get_width(s);
    p.height = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        uint32_t v;
        // Rows are `stride` bytes apart, which may exceed 4 * width. Cairo keeps each pixel as a
        // native-endian 32-bit word, so copying it whole gives the same value on any byte order;
        // the mask then drops the top byte.
        std::memcpy(&v, data + static_cast<size_t>(y) * stride + 4 * x, 4);
        p.pixels.push_back(v & 0xffffff);
      }
  }
  cairo_surface_destroy(s);
  return p;
}

// Channels must lie in 0 to 1, as a larger one would spill into its neighbour's bits. For example,
// 0.85 gives 216.75, rounded to 217, or 0xd9.
inline uint32_t packed(velmora_cli::Colour c) {
  auto byte = [](double v) { return static_cast<uint32_t>(std::lround(v * 255.0)); };
  return byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

// Every channel within `tolerance` of 255ths.
inline bool near(uint32_t a, uint32_t b, int tolerance = 6) {
  for (int shift : {0, 8, 16})
    if (std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)) > tolerance) return false;
  return true;
}

// The SVG's structure as expat reads it: whether it is well-formed XML with
// an <svg> root, the stroke colour of every <path> that has one, and how
// many are filled translucently (a chart's bands).
struct SvgSummary {
  bool well_formed = false;
  std::string root;
  std::vector<velmora_cli::Colour> path_strokes;
  size_t paths = 0;
  size_t translucent_fills = 0;  // paths filled with an opacity below 1
};

inline SvgSummary read_svg(const std::string& text) {
  SvgSummary summary;
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetUserData(parser, &summary);
  XML_SetStartElementHandler(parser, [](void* data, const XML_Char* name, const XML_Char** attributes) {
    auto* s = static_cast<SvgSummary*>(data);
    if (s->root.empty()) s->root = name;
    if (std::strcmp(name, "path") != 0) return;
    ++s->paths;
    // Expat passes names and values alternately, ended by a null, hence the step of two.
    for (int i = 0; attributes[i] != nullptr; i += 2) {
      if (std::strcmp(attributes[i], "style") != 0) continue;
      const char* stroke = std::strstr(attributes[i + 1], "stroke:rgb(");
      double r, g, b;
      // Only a stroke written as three percentages counts; 85% is stored as 0.85.
      if (stroke != nullptr && std::sscanf(stroke, "stroke:rgb(%lf%%,%lf%%,%lf%%)", &r, &g, &b) == 3)
        s->path_strokes.push_back({r / 100.0, g / 100.0, b / 100.0});
      const char* fill = std::strstr(attributes[i + 1], "fill-opacity:");
      double opacity = 1.0;
      if (fill != nullptr && std::sscanf(fill, "fill-opacity:%lf", &opacity) == 1 && opacity < 1.0)
        ++s->translucent_fills;
    }
  });
  // The final 1 marks the end of the input, so an element left open counts as an error. After an
  // error the summary keeps what was read before it.
  summary.well_formed = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return summary;
}

inline bool same_colour(velmora_cli::Colour a, velmora_cli::Colour b) {
  // The slack of 0.005, about 1.3 steps of 255, absorbs the rounding of percentages written as
  // text.
  return std::fabs(a.r - b.r) < 0.005 && std::fabs(a.g - b.g) < 0.005 && std::fabs(a.b - b.b) < 0.005;
}

}  // namespace velmora_test

#endif  // VELMORA_TESTS_TOOLS_PLOT_CHART_IMAGE_H
