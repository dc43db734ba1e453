// Highlight local contrast on pictures small enough to work out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/local_contrast.h"

namespace {

using velmora_cli::highlight_local_contrast;

// A 4 x 3 picture: one bright pixel among dim ones at (1, 1), and its
// right neighbour (2, 1) dim; only interior pixels count.
TEST(LocalContrast, MeanLaplacianOfLogLuminanceOverTheSelectedInteriorPixels) {
  const int w = 4, h = 3;
  std::vector<float> y(w * h, 10.0f);
  y[1 * w + 1] = 1000.0f;
  // Pixel (1, 1): |4 * 3 - 4 * 1| = 8; pixel (2, 1): |4 * 1 - (3 + 1 + 1 + 1)| = 2.
  const auto both = highlight_local_contrast(y, y, w, h, 1.0);
  EXPECT_EQ(both.count, 2u);
  EXPECT_NEAR(both.mean(), (8.0 + 2.0) / 2, 1e-5);
  // Selected by another picture's light: only where it is above the level.
  std::vector<float> selector(w * h, 0.0f);
  selector[1 * w + 2] = 5.0f;
  const auto one = highlight_local_contrast(y, selector, w, h, 1.0);
  EXPECT_EQ(one.count, 1u);
  EXPECT_NEAR(one.mean(), 2.0, 1e-5);
  // Clipped at 100: the bright pixel stands one decade above the rest.
  EXPECT_NEAR(highlight_local_contrast(y, y, w, h, 1.0, 100.0).mean(), (4.0 + 1.0) / 2, 1e-5);
  // Black counts as the floor, not as minus infinity.
  std::vector<float> dark(w * h, 0.0f);
  dark[1 * w + 1] = static_cast<float>(velmora_cli::kContrastFloorCdM2 * 10);
  EXPECT_NEAR(highlight_local_contrast(dark, y, w, h, 1.0).mean(), (4.0 + 1.0) / 2, 1e-5);
  // Nothing selected: an empty sum, mean 0.
  EXPECT_EQ(highlight_local_contrast(y, y, w, h, 1e6).count, 0u);
}

}  // namespace
