// The 16-bit PNG writer against libpng's reader: every sample back as it
// went in, at sizes whose rows end on every byte of a pixel, with the
// chunks that say what the samples hold.
#include "render/png_picture.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

struct Decoded {
  png_uint_32 width = 0, height = 0;
  int depth = 0, colour = 0;
  std::vector<uint16_t> samples;  // R, G, B per pixel, machine order
  bool has_iccp = false;
  std::string error;
};

struct Reader {
  const std::string* data;
  size_t at = 0;
};

Decoded read_png(const std::string& file) {
  Decoded d;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  Reader reader{&file};
  if (setjmp(png_jmpbuf(png))) {
    d.error = "libpng refused the file";
    png_destroy_read_struct(&png, &info, nullptr);
    return d;
  }
  png_set_read_fn(png, &reader, [](png_structp p, png_bytep out, png_size_t n) {
    auto* r = static_cast<Reader*>(png_get_io_ptr(p));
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
  png_set_swap(png);  // to the machine's order
  d.samples.resize(static_cast<size_t>(d.width) * d.height * 3);
  for (png_uint_32 y = 0; y < d.height; ++y)
    png_read_row(png, reinterpret_cast<png_bytep>(d.samples.data() + static_cast<size_t>(y) * d.width * 3), nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return d;
}

TEST(PngPicture, LibpngReadsBackEverySample) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> sample(0, 65535);
  struct Size {
    int width, height;
  } const sizes[] = {{1, 1}, {2, 3}, {7, 5}, {64, 9}, {1920, 4}};
  for (const velmora_cli::Encoding encoding :
       {velmora_cli::Encoding::srgb, velmora_cli::Encoding::pq, velmora_cli::Encoding::linear}) {
    for (const Size& s : sizes) {
      std::vector<uint16_t> codes(3 * static_cast<size_t>(s.width) * s.height);
      for (uint16_t& c : codes) c = static_cast<uint16_t>(sample(random));
      // A smooth run too, where the Sub filter's differences are small.
      for (size_t i = 0; i < codes.size() / 2; ++i) codes[i] = static_cast<uint16_t>(i * 37);
      const Decoded d = read_png(velmora_cli::png_picture(codes.data(), s.width, s.height, encoding));
      ASSERT_TRUE(d.error.empty()) << d.error << " " << s.width << "x" << s.height;
      EXPECT_EQ(d.width, static_cast<png_uint_32>(s.width));
      EXPECT_EQ(d.height, static_cast<png_uint_32>(s.height));
      EXPECT_EQ(d.depth, 16);
      EXPECT_EQ(d.colour, PNG_COLOR_TYPE_RGB);
      EXPECT_EQ(d.has_iccp, encoding != velmora_cli::Encoding::pq);
      EXPECT_EQ(d.samples, codes) << s.width << "x" << s.height;
    }
  }
}

}  // namespace
