// Local contrast over a frame's highlights: the mean magnitude of the
// Laplacian of log10 luminance, which tells flattened highlight texture
// from kept gradation (a global curve that presses the highlights into a
// few codes drives it toward 0).
#ifndef VELMORA_TOOLS_RENDER_LOCAL_CONTRAST_H
#define VELMORA_TOOLS_RENDER_LOCAL_CONTRAST_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora_cli {

// Luminances below this many cd/m2 count as this: the darks' noise would
// otherwise dominate the logarithm.
constexpr double kContrastFloorCdM2 = 0.05;

struct ContrastSum {
  double sum = 0.0;
  uint64_t count = 0;
  void merge(const ContrastSum& o) {
    sum += o.sum;
    count += o.count;
  }
  double mean() const { return count ? sum / static_cast<double>(count) : 0.0; }
};

// |4 l(x, y) - l(x - 1, y) - l(x + 1, y) - l(x, y - 1) - l(x, y + 1)|, l
// the log10 of `luminance` (cd/m2, row by row, `width` wide), over the
// interior pixels whose `selector` luminance is above `from`; with `clip`
// above 0, `luminance` is first clipped there.
ContrastSum highlight_local_contrast(const std::vector<float>& luminance, const std::vector<float>& selector,
                                     int width, int height, double from, double clip = 0.0);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_RENDER_LOCAL_CONTRAST_H
