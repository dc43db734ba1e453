// Y'CbCr to the grid's code scale: a row at once (sixteen pixels at a time
// where the processor allows) gives each pixel's own bits.
#include "render/frame_mapping.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

using velmora_cli::Picture;

TEST(FrameMapping, ARowOfCodesIsEachPixelsCodes) {
  std::mt19937 random(5);
  std::uniform_int_distribution<int> sample(0, 1023);
  for (const bool full : {false, true}) {
    Picture p;
    p.width = 101;
    p.height = 3;
    p.full_range = full;
    p.luma.resize(static_cast<size_t>(p.width) * p.height);
    p.cb.resize(p.luma.size());
    p.cr.resize(p.cb.size());
    for (auto* plane : {&p.luma, &p.cb, &p.cr})
      for (uint16_t& v : *plane) v = static_cast<uint16_t>(sample(random));
    // Rows starting on an even and an odd pixel, as --compare's halves do.
    for (const int x0 : {0, 3, 50}) {
      std::vector<float> row(3 * static_cast<size_t>(p.width - x0));
      velmora_cli::picture_codes(p, 2, x0, p.width, row.data());
      for (int x = x0; x < p.width; ++x) {
        float one[3];
        velmora_cli::picture_codes(p, 2, x, x + 1, one);
        ASSERT_EQ(std::memcmp(one, &row[3 * static_cast<size_t>(x - x0)], sizeof one), 0)
            << "pixel " << x << " from " << x0 << (full ? ", full range" : ", limited range");
        for (float c : one) {
          ASSERT_GE(c, 0.0f);
          ASSERT_LE(c, 4095.0f);
        }
      }
    }
  }
}

}  // namespace
