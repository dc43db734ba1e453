/*
 * Builds HDR10+ records by hand and checks the scene peak that scene_peak_of derives from them:
 * the largest of the three maxSCL values, lowered to the first 99th percentile when that is
 * smaller, with full scale at 100000. Expected peaks are written as integer codes and go through
 * maxscl_to_normalised, so the comparison is exact and the conversion itself is not under test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "pipeline/scene_peak.h"
#include "velmora/luminance_units.h"

namespace {

struct Entry {
  uint8_t percentage;
  uint32_t percentile;
};

// Unlisted slots stay zero, so their percentage cannot be taken for 99. The list may hold at most
// 15 entries, the size of the arrays.
HDR10PlusParsedMetaData record(uint32_t r, uint32_t g, uint32_t b, const std::vector<Entry>& list) {
  HDR10PlusParsedMetaData m{};
  m.maxscl[0][0] = r;
  m.maxscl[0][1] = g;
  m.maxscl[0][2] = b;
  m.num_distribution_maxrgb_percentiles[0] = static_cast<uint8_t>(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    m.distribution_maxrgb_percentages[0][i] = list[i].percentage;
    m.distribution_maxrgb_percentiles[0][i] = list[i].percentile;
  }
  return m;
}

TEST(ScenePeak, FromMaxsclAndThe99thPercentile) {
  const struct {
    const char* name;
    HDR10PlusParsedMetaData meta;
    uint32_t code;
  } cases[] = {
      {"no entries", record(100000, 50000, 25000, {}), 100000},
      {"percentile below maxscl", record(12000, 8000, 4000, {{99, 9000}}), 9000},
      {"percentile above maxscl", record(12000, 8000, 4000, {{99, 20000}}), 12000},
      {"maxscl 0 keeps the percentile", record(0, 0, 0, {{99, 5000}}), 5000},
      {"maxscl above full scale", record(130000, 0, 0, {}), 100000},
      {"blue largest", record(10, 20, 3000, {}), 3000},
      {"first 99 counts", record(50000, 0, 0, {{50, 100}, {99, 7000}, {99, 8000}}), 7000},
      {"98 and 100 ignored", record(50000, 0, 0, {{98, 100}, {100, 200}}), 50000},
      {"percentile held at full scale", record(130000, 0, 0, {{99, 120000}}), 100000},
  };
  for (const auto& c : cases)
    EXPECT_EQ(velmora::scene_peak_of(c.meta), velmora::maxscl_to_normalised(c.code)) << c.name;
}

TEST(ScenePeak, EntriesBeyondTheCountAreNotRead) {
  HDR10PlusParsedMetaData m = record(60000, 0, 0, {{50, 1}});
  m.distribution_maxrgb_percentages[0][1] = 99;
  m.distribution_maxrgb_percentiles[0][1] = 10;
  EXPECT_EQ(velmora::scene_peak_of(m), velmora::maxscl_to_normalised(60000));
  // A count the decoder cannot produce stays inside the 15 entries.
  m.num_distribution_maxrgb_percentiles[0] = 200;
  m.distribution_maxrgb_percentages[0][14] = 99;
  m.distribution_maxrgb_percentiles[0][14] = 20000;
  // Slot 1 still holds a 99 with value 10; left in place it would be found before slot 14 and win.
  // Cleared, the peak is the smaller of 60000 and 20000.
  m.distribution_maxrgb_percentages[0][1] = 0;
  EXPECT_EQ(velmora::scene_peak_of(m), velmora::maxscl_to_normalised(20000));
}

}  // namespace
