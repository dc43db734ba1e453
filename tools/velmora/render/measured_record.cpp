#include "render/measured_record.h"

#include <array>

#include "media/hdr10plus_t35.h"

namespace velmora_cli {

namespace {

// The distribution's entries as real HDR10+ metadata fills them: nine, at
// these percentages. Seven hold the percentile of maxRGB; two do not.
//   5   the average maxRGB of the brightest 5 % of the pixels: a peak a
//       few stray pixels cannot move, between the 95th percentile and
//       maxSCL (above the 99th percentile when the brightest 1 % spread
//       far, below it when they bunch);
//   10  a share in whole percent, 0 to 100: here the share of the picture
//       the statistics were measured over (100 without a crop).
// Readers that take percentiles take the 99th (this library) or the ones
// that rise with their percentage; both kinds of entry keep that.
enum class Entry { percentile, brightest_average, measured_share };
struct DistributionEntry {
  uint8_t percentage;
  Entry holds;
};
constexpr std::array<DistributionEntry, 9> kDistribution = {{{1, Entry::percentile},
                                                              {5, Entry::brightest_average},
                                                              {10, Entry::measured_share},
                                                              {25, Entry::percentile},
                                                              {50, Entry::percentile},
                                                              {75, Entry::percentile},
                                                              {90, Entry::percentile},
                                                              {95, Entry::percentile},
                                                              {99, Entry::percentile}}};

}  // namespace

HDR10PlusParsedMetaData record_of(const LightStatistics& s, uint32_t measured_share) {
  HDR10PlusParsedMetaData m = velmora_media::blank_hdr10plus_record();
  m.num_windows = 1;
  for (int c = 0; c < 3; ++c) m.maxscl[0][c] = s.largest(c);
  m.average_maxrgb[0] = s.average();
  m.num_distribution_maxrgb_percentiles[0] = static_cast<uint8_t>(kDistribution.size());
  for (size_t i = 0; i < kDistribution.size(); ++i) {
    const DistributionEntry& e = kDistribution[i];
    m.distribution_maxrgb_percentages[0][i] = e.percentage;
    m.distribution_maxrgb_percentiles[0][i] = e.holds == Entry::percentile        ? s.percentile(e.percentage)
                                              : e.holds == Entry::brightest_average ? s.average_of_brightest(e.percentage)
                                                                                    : measured_share;
  }
  return m;
}

}  // namespace velmora_cli
