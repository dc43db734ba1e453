/*
 * Starts from the largest maxscl component of window 0, capped at full scale, and lets the first
 * 99 % entry replace it. With maxscl 9000, 7000, 500, a percentile of 8000 gives 8000, and one of
 * 12000 is cut to 9000.
 */
#include "pipeline/scene_peak.h"

#include <cstdint>

#include "velmora/luminance_units.h"

namespace velmora {

namespace {
constexpr uint32_t kFullScale = kMaxsclFullScale;
constexpr uint8_t kPercentile99 = 99;
constexpr unsigned kListEntries = 15;
}  // namespace

float scene_peak_of(const HDR10PlusParsedMetaData& record) {
  const uint32_t* maxscl = record.maxscl[0];
  uint32_t m = maxscl[0];
  if (maxscl[1] > m) m = maxscl[1];
  if (maxscl[2] > m) m = maxscl[2];
  const uint32_t held = m < kFullScale ? m : kFullScale;

  // The decoder stores at most 15 entries; a count read as more is cut.
  unsigned entries = record.num_distribution_maxrgb_percentiles[0];
  if (entries > kListEntries) entries = kListEntries;
  uint32_t p = held;
  for (unsigned i = 0; i < entries; ++i) {
    if (record.distribution_maxrgb_percentages[0][i] == kPercentile99) {
      p = record.distribution_maxrgb_percentiles[0][i];
      // A maxscl of 0 sets no cap, since it would turn the percentile into 0.
      if (m != 0 && held < p) p = held;
      break;
    }
  }
  return maxscl_to_normalised(p);
}

}  // namespace velmora
