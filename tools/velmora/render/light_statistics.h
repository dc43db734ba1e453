// What the pixels of a frame measure as light: per component the largest,
// and the distribution of maxRGB (the largest component of each pixel),
// over a window of the picture. HDR10+ metadata states these for each
// scene; measured from the pictures, they make metadata for HDR10 video.
#ifndef VELMORA_TOOLS_RENDER_LIGHT_STATISTICS_H
#define VELMORA_TOOLS_RENDER_LIGHT_STATISTICS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/picture_source.h"

namespace velmora_cli {

// maxRGB in the payload's own steps of 0.1 cd/m2, 0 to 10000 cd/m2.
constexpr uint32_t kLightStepsPerCdM2 = 10;
constexpr uint32_t kLargestLightStep = 100000;

// A rectangle of pixels.
struct PixelWindow {
  int x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
};

struct LightStatistics {
  uint64_t pixels = 0;
  double max_component[3] = {0, 0, 0};  // R, G, B, cd/m2
  double sum_maxrgb = 0;                // cd/m2
  // Pixels by maxRGB, rounded to the step (kLargestLightStep + 1 bins);
  // 64-bit, as a long scene pools billions of pixels.
  std::vector<uint64_t> histogram;

  // Pools another frame's (or another part's) pixels with these.
  void add(const LightStatistics& other);
  // The same but for the sum, which the caller adds in its own order.
  void add_counts(const LightStatistics& other);
  // Adds `count` black pixels (what a larger window holds beside these).
  void add_black(uint64_t count);
  // The smallest maxRGB, in steps, that at least `percent` percent of the
  // pixels do not exceed (nearest rank); 0 for no pixels.
  uint32_t percentile(double percent) const;
  // The average maxRGB in steps, rounded.
  uint32_t average() const;
  // The average maxRGB of the brightest `percent` percent of the pixels
  // (at least one), in steps, rounded; 0 for no pixels. It lies between
  // the percentile at 100 - percent and the largest maxRGB.
  uint32_t average_of_brightest(double percent) const;
  // The share of the pixels, 0 to 1, whose maxRGB exceeds `step`.
  double share_above(uint32_t step) const;
  // The largest component `c`, in steps, rounded.
  uint32_t largest(int c) const;
};

// Measures `window` of `picture` (10-bit Y'CbCr as the picture source
// gives it: PQ, BT.2020 non-constant luminance) as linear BT.2020 light,
// in bands of rows on up to `threads` threads; the result has the same
// bits for any number of threads.
LightStatistics measure_light(const Picture& picture, const PixelWindow& window, int threads);

// The smallest window holding every pixel whose luma is above black (a
// few codes over the range's black, as bars encode), found from the luma
// alone; an empty window for a black picture.
PixelWindow lit_window(const Picture& picture);

// The smallest window holding both.
PixelWindow joined(const PixelWindow& a, const PixelWindow& b);

// Linear light, cd/m2, of a PQ signal 0 to 1: a table of the transfer
// function with linear interpolation, within 1e-4 cd/m2 of it.
double pq_light_fast(double signal);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_RENDER_LIGHT_STATISTICS_H
