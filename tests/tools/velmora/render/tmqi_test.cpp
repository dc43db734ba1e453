// The tone-mapped image quality index on small pictures: a faithful
// mapping of a textured source scores above a scrambled one, a flat
// picture has no natural contrast, and a picture smaller than the window
// gives no figure. (On the picture fixtures, `fidelity --reference` gives
// libplacebo's published figures to the third decimal.)
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "render/tmqi.h"

namespace {

using velmora_cli::tmqi;

constexpr int kSide = 64;
constexpr double kPeak = 100.0;

// A source of 0.1 to 4000 cd/m2 in blobs of every size, from a fixed
// generator.
std::vector<float> textured_source() {
  std::vector<float> y(kSide * kSide);
  uint32_t state = 7;
  for (int r = 0; r < kSide; ++r)
    for (int c = 0; c < kSide; ++c) {
      state = state * 1664525u + 1013904223u;
      const double noise = static_cast<double>(state >> 8) / (1u << 24);
      const double wave = std::sin(r * 0.3) * std::cos(c * 0.17) + std::sin((r + c) * 0.05);
      y[static_cast<size_t>(r) * kSide + c] = static_cast<float>(0.1 * std::pow(40000.0, 0.5 + 0.2 * wave + 0.1 * noise));
    }
  return y;
}

TEST(Tmqi, FaithfulMappingScoresAboveAScrambledOne) {
  const std::vector<float> source = textured_source();
  std::vector<float> mapped(source.size()), scrambled(source.size());
  for (size_t i = 0; i < source.size(); ++i) mapped[i] = static_cast<float>(kPeak * source[i] / (source[i] + 100.0));
  for (int r = 0; r < kSide; ++r)
    for (int c = 0; c < kSide; ++c)
      scrambled[static_cast<size_t>(r) * kSide + c] = mapped[static_cast<size_t>(kSide - 1 - c) * kSide + r];
  const auto faithful = tmqi(source, mapped, kSide, kSide, kPeak), turned = tmqi(source, scrambled, kSide, kSide, kPeak);
  for (const auto& t : {faithful, turned}) {
    EXPECT_GE(t.quality, 0.0);
    EXPECT_LE(t.quality, 1.0);
    EXPECT_LE(t.structure, 1.0);
  }
  EXPECT_GT(faithful.structure, turned.structure + 0.1);
}

TEST(Tmqi, FlatOrTooSmallPictures) {
  const std::vector<float> source = textured_source();
  // 255 (Y / peak)^(1 / 2.2) at natural pictures' mean, 115.94: a flat
  // picture there has no contrast, and contrast 0 has no likelihood.
  const float level = static_cast<float>(kPeak * std::pow(115.94 / 255.0, 2.2));
  const std::vector<float> flat(source.size(), level);
  EXPECT_LT(tmqi(source, flat, kSide, kSide, kPeak).naturalness, 1e-12);
  const std::vector<float> small(10 * 10, 1.0f);
  const auto none = tmqi(small, small, 10, 10, kPeak);
  EXPECT_EQ(none.quality, 0.0);
  EXPECT_EQ(none.structure, 0.0);
}

}  // namespace
