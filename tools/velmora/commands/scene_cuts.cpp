/*
 * Turns a frame's light histogram into the share of its pixels in each PQ band, then reduces two
 * such sets of shares to one number from 0 to 1.
 */
#include "commands/scene_cuts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "host/pq_curve.h"

namespace velmora_cli {

CutBands bands_of(const LightStatistics& s) {
  // The band of each step of light, worked out once.
  static const std::vector<uint8_t> band_of_step = [] {
    std::vector<uint8_t> bands(kLargestLightStep + 1);
    for (size_t step = 0; step < bands.size(); ++step) {
      const double cd = static_cast<double>(step) / kLightStepsPerCdM2;
      // A signal of 1 would give band 64, one past the last, so it is held to 63.
      bands[step] = static_cast<uint8_t>(std::min(kCutBands - 1, static_cast<int>(std::floor(pq_signal(cd) * kCutBands))));
    }
    return bands;
  }();
  CutBands b{};
  // Without pixels every share stays 0, which avoids a division by zero.
  if (s.pixels == 0) return b;
  for (size_t step = 0; step < s.histogram.size(); ++step)
    b[band_of_step[step]] += static_cast<double>(s.histogram[step]) / static_cast<double>(s.pixels);
  return b;
}

double distance(const CutBands& a, const CutBands& b) {
  double d = 0;
  for (int i = 0; i < kCutBands; ++i) d += std::fabs(a[static_cast<size_t>(i)] - b[static_cast<size_t>(i)]);
  return d / 2;
}

}  // namespace velmora_cli
