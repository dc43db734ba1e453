#include "pipeline/trusted_statistics.h"

#include "velmora/luminance_units.h"

namespace velmora {

namespace {
constexpr uint32_t kFullScale = kMaxsclFullScale;
constexpr uint8_t kPercentile99 = 99;
constexpr unsigned kListEntries = 15;
// The slots that carry a value near the peak and a share of the picture.
constexpr uint8_t kNearPeakSlot = 5;
constexpr uint8_t kShareSlot = 10;
constexpr uint8_t kPercentile95 = 95;

uint32_t held(uint32_t v) { return v < kFullScale ? v : kFullScale; }
}  // namespace

TrustedStatistics trusted_statistics_of(const HDR10PlusParsedMetaData& record) {
  TrustedStatistics t{};
  const uint32_t* maxscl = record.maxscl[0];
  uint32_t m = maxscl[0];
  if (maxscl[1] > m) m = maxscl[1];
  if (maxscl[2] > m) m = maxscl[2];
  m = held(m);
  const uint32_t average = held(record.average_maxrgb[0]);
  t.maxscl = m;
  t.average = average;

  // The percentiles in the order given, each raised to the running
  // maximum; percentages that do not rise are not compared.
  unsigned entries = record.num_distribution_maxrgb_percentiles[0];
  if (entries > kListEntries) entries = kListEntries;
  bool have_99 = false;
  uint32_t p99 = 0, largest = 0;
  int last_percentage = -1;
  for (unsigned i = 0; i < entries; ++i) {
    const uint8_t percentage = record.distribution_maxrgb_percentages[0][i];
    if (percentage == kNearPeakSlot || percentage == kShareSlot) continue;
    if (static_cast<int>(percentage) <= last_percentage) continue;
    last_percentage = percentage;
    uint32_t v = held(record.distribution_maxrgb_percentiles[0][i]);
    if (v < largest) {
      if ((t.findings & kFallingPercentile) == 0) {
        t.falling_percentage = percentage;
        t.falling_value = v;
        t.raised_to = largest;
      }
      t.findings |= kFallingPercentile;
      v = largest;
    }
    largest = v;
    if (percentage == kPercentile95) {
      t.have_percentile95 = true;
      t.percentile95 = v;
    }
    if (percentage == kPercentile99) {
      have_99 = true;
      p99 = v;
    }
  }
  t.percentile99 = p99;
  // All 0: not measured. Nothing fell, and nothing is read from it.
  t.distribution_used = largest != 0;
  if (!t.distribution_used) have_99 = t.have_percentile95 = false;

  // maxSCL 0 means none was measured, as for the standard scene peak.
  if (m != 0 && m < average) t.findings |= kMaxsclBelowAverage;
  if (m != 0 && m < largest) t.findings |= kMaxsclBelowPercentile;
  t.maxscl_used = m != 0 && (t.findings & (kMaxsclBelowAverage | kMaxsclBelowPercentile)) == 0;

  uint32_t peak = 0;
  if (have_99) {
    peak = p99;
    if (t.maxscl_used && m < peak) peak = m;
    if (average > p99) {
      t.findings |= kAverageAbovePercentile99;
      peak = average;
    }
  } else {
    peak = t.maxscl_used || m == 0 ? m : (average > largest ? average : largest);
  }
  t.scene_peak = peak;
  if (t.maxscl_used) t.highlight_top = m > peak ? m : peak;
  return t;
}

}  // namespace velmora
