// Window 0's light statistics as the enhanced picture reads them: values
// that no picture can have together are set aside, each in a stated way.
//
// Two slots of the maxRGB distribution carry something else in real
// streams, and are never read as percentiles: percentage 5 carries a value
// near the scene's peak (above the 95th percentile, sometimes above the
// 99th), and percentage 10 a share of the picture from 0 to 100 (100 in
// black frames whose other entries are all 0). Every other entry is a
// percentile and must not fall as its percentage rises.
//
// Two more conventions of real streams: a distribution whose percentiles
// are all 0 beside a lit average (ToS-s25 to s50: average 102.4 cd/m2) was
// not measured, and is read as none; and a maxSCL of a fraction of a cd/m2
// under the percentiles or the average (ToS-s10: 0.6 under a 99th
// percentile of 49.1; dhdr10-opt: 0.3 under 1444.5) is a placeholder, and
// is not used, exactly as a maxSCL found contradictory (ToS-s50's maxSCL
// of 9900 under an average of 9999.9 is set aside the same way, for a
// scene peak of 9999.9).
#ifndef VELMORA_SRC_PIPELINE_TRUSTED_STATISTICS_H
#define VELMORA_SRC_PIPELINE_TRUSTED_STATISTICS_H

#include <cstdint>

#include "velmora/parsed_metadata.h"

namespace velmora {

// What was found contradictory, one bit each.
enum StatisticsFinding : uint32_t {
  // A percentile below one of a lower percentage: it is raised to the
  // largest value below it (the distribution's running maximum wins).
  kFallingPercentile = 1u << 0,
  // maxSCL (its largest component, not 0) below the average maxRGB: maxSCL
  // is not used; the average and the percentiles win.
  kMaxsclBelowAverage = 1u << 1,
  // maxSCL below the largest percentile: maxSCL is not used.
  kMaxsclBelowPercentile = 1u << 2,
  // The average maxRGB above the 99th percentile: the scene peak is raised
  // to the average, so that the average picture is not above the peak.
  kAverageAbovePercentile99 = 1u << 3,
};

struct TrustedStatistics {
  // All on maxSCL's scale (0.1 cd/m2 steps, 0 to 100000).
  uint32_t scene_peak;      // the level the tone curve spans
  // The brightest light the frame has, when maxSCL tells it (at least the
  // scene peak); 0 when maxSCL is absent or not used.
  uint32_t highlight_top;
  // The 95th percentile as read (raised where it fell), when there is one.
  bool have_percentile95;
  uint32_t percentile95;
  bool maxscl_used;         // maxSCL is present and not contradicted
  bool distribution_used;   // some percentile (not the two slots) is above 0
  uint32_t findings;        // StatisticsFinding bits
  // The values a finding names, for its log line.
  uint32_t maxscl, average, percentile99;
  uint8_t falling_percentage;  // the first percentage that fell, when one did
  uint32_t falling_value, raised_to;
};

// The statistics of window 0. Without contradictions the scene peak is the
// standard one (pipeline/scene_peak.h).
TrustedStatistics trusted_statistics_of(const HDR10PlusParsedMetaData& record);

}  // namespace velmora

#endif  // VELMORA_SRC_PIPELINE_TRUSTED_STATISTICS_H
