// The 16-bit PNG writer against libpng's reader: every sample back as it
// went in, at sizes whose rows end on every byte of a pixel, with the
// chunks that say what the samples hold.
#include "render/png_picture.h"

#include "tools/velmora/render/png_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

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
      const velmora_test::DecodedPng d = velmora_test::read_png(velmora_cli::png_picture(codes.data(), s.width, s.height, encoding));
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
