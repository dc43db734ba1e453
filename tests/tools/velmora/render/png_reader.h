// An RGB PNG file read back with libpng, for the tests of the tool's
// writer and of what render and lut-error write.
#ifndef VELMORA_TESTS_TOOLS_RENDER_PNG_READER_H
#define VELMORA_TESTS_TOOLS_RENDER_PNG_READER_H

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace velmora_test {

struct DecodedPng {
  png_uint_32 width = 0, height = 0;
  int depth = 0, colour = 0;
  std::vector<uint16_t> samples;  // R, G, B per pixel, machine order
  bool has_iccp = false;
  std::string error;
};

struct PngBytes {
  const std::string* data;
  size_t at = 0;
};

inline DecodedPng read_png(const std::string& file) {
  DecodedPng d;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  PngBytes reader{&file};
  if (setjmp(png_jmpbuf(png))) {
    d.error = "libpng refused the file";
    png_destroy_read_struct(&png, &info, nullptr);
    return d;
  }
  png_set_read_fn(png, &reader, [](png_structp p, png_bytep out, png_size_t n) {
    auto* r = static_cast<PngBytes*>(png_get_io_ptr(p));
    if (r->at + n > r->data->size()) png_error(p, "past the end");
    std::memcpy(out, r->data->data() + r->at, n);
    r->at += n;
  });
  png_read_info(png, info);
  d.width = png_get_image_width(png, info);
  d.height = png_get_image_height(png, info);
  d.depth = png_get_bit_depth(png, info);
  d.colour = png_get_color_type(png, info);
  d.has_iccp = png_get_valid(png, info, PNG_INFO_iCCP) != 0;
  if (d.depth == 8) png_set_expand_16(png);  // 8-bit pictures (charts, maps) as 16-bit samples, v * 257
  png_set_swap(png);  // to the machine's order
  d.samples.resize(static_cast<size_t>(d.width) * d.height * 3);
  for (png_uint_32 y = 0; y < d.height; ++y)
    png_read_row(png, reinterpret_cast<png_bytep>(d.samples.data() + static_cast<size_t>(y) * d.width * 3), nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return d;
}

// The samples of a 16-bit RGB PNG file (R, G, B per pixel), or none.
inline std::vector<uint16_t> png_samples(const std::string& file) { return read_png(file).samples; }

}  // namespace velmora_test

#endif  // VELMORA_TESTS_TOOLS_RENDER_PNG_READER_H
