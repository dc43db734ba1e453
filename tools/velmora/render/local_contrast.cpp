/*
 * Totals how sharply log luminance bends at the selected pixels, leaving the division to
 * ContrastSum so that several sums can be pooled first.
 */
#include "render/local_contrast.h"

#include <cmath>

namespace velmora_cli {

ContrastSum highlight_local_contrast(const std::vector<float>& luminance, const std::vector<float>& selector,
                                     int width, int height, double from, double clip) {
  ContrastSum s;
  const auto w = static_cast<size_t>(width);
  const auto level = [&](size_t i) {
    double y = luminance[i];
    if (clip > 0.0 && y > clip) y = clip;
    return std::log10(y > kContrastFloorCdM2 ? y : kContrastFloorCdM2);
  };
  for (int y = 1; y + 1 < height; ++y)
    for (int x = 1; x + 1 < width; ++x) {
      const size_t i = static_cast<size_t>(y) * w + static_cast<size_t>(x);
      if (!(selector[i] > from)) continue;
      // Unclipped, a pixel at 1000 cd/m2 among four at 100 adds |4 * 3 - 4 * 2| = 4.
      s.sum += std::fabs(4.0 * level(i) - level(i - 1) - level(i + 1) - level(i - w) - level(i + w));
      ++s.count;
    }
  return s;
}

}  // namespace velmora_cli
