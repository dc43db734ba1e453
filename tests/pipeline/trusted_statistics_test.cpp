/*
 * Checks how trusted_statistics_of weighs a frame's maxSCL, average and percentiles against each
 * other, and which values it falls back on when they disagree. Hand-made records pin the finding
 * flags, scene peak and highlight top for chosen contradictions. Recorded payloads then go through
 * the real decoder, and the result is compared with scene_peak_of, so that ordinary streams keep
 * their standard peak. Values stay in integer codes up to 100000 except in that last comparison,
 * which is made after normalising.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pipeline/scene_peak.h"
#include "pipeline/trusted_statistics.h"
#include "support/t35_fixtures.h"
#include "velmora/luminance_units.h"
#include "velmora/metadata.h"

namespace {

using namespace velmora;

struct Entry {
  uint8_t percentage;
  uint32_t percentile;
};

// The maxSCL value goes into green alone; red and blue stay 0, so the cases rely on the largest
// component being used.
HDR10PlusParsedMetaData record(uint32_t maxscl, uint32_t average, const std::vector<Entry>& list) {
  HDR10PlusParsedMetaData m{};
  m.maxscl[0][1] = maxscl;
  m.average_maxrgb[0] = average;
  m.num_distribution_maxrgb_percentiles[0] = static_cast<uint8_t>(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    m.distribution_maxrgb_percentages[0][i] = list[i].percentage;
    m.distribution_maxrgb_percentiles[0][i] = list[i].percentile;
  }
  return m;
}

// The nine entries real streams carry, with the near-peak value in the 5 %
// slot and a share in the 10 % slot (ToS-s01 and regular.hevc's first).
const std::vector<Entry> kRealList = {{1, 3},     {5, 14024}, {10, 43},   {25, 56},   {50, 219},
                                      {75, 1036}, {90, 2714}, {95, 4668}, {99, 14445}};

// Findings are a bit set, so one record can raise several. With maxSCL 500, average 600 and a 99th
// percentile of 400, maxSCL is set aside for lying below the average, and the average then lifts
// the peak from 400 to 600. A maxSCL set aside or 0 gives a highlight top of 0. Among falling
// percentiles 5, 3000, 200, 2000 the running maximum turns the 99th into 3000, which becomes the
// peak because maxSCL 20000 is higher.
TEST(TrustedStatistics, EachContradictionIsSetAsideAsStated) {
  const struct {
    const char* name;
    HDR10PlusParsedMetaData meta;
    uint32_t findings, scene_peak, top;
    bool maxscl_used;
  } cases[] = {
      {"real: no finding, top at maxSCL", record(17830, 1037, kRealList), 0, 14445, 17830, true},
      {"near-peak slot above the 99th and a share slot are conventions",
       record(5508, 12, {{1, 0}, {5, 572}, {10, 100}, {25, 1}, {50, 1}, {99, 491}}), 0, 491, 5508, true},
      // The stream of the black-maxSCL fault: maxSCL 0 / 0.1 / 0 cd/m2.
      {"maxSCL below the average and the percentiles", record(1, 1037, kRealList),
       kMaxsclBelowAverage | kMaxsclBelowPercentile, 14445, 0, false},
      {"maxSCL below a percentile only", record(10000, 1037, kRealList), kMaxsclBelowPercentile, 14445, 0,
       false},
      {"maxSCL below the average, which is above the 99th", record(500, 600, {{1, 1}, {50, 100}, {99, 400}}),
       kMaxsclBelowAverage | kAverageAbovePercentile99, 600, 0, false},
      {"maxSCL below the average only", record(500, 600, {{1, 1}, {50, 100}}), kMaxsclBelowAverage, 600, 0,
       false},
      {"falling percentiles raised to the running maximum",
       record(20000, 100, {{1, 5}, {25, 3000}, {50, 200}, {99, 2000}}), kFallingPercentile, 3000, 20000, true},
      {"average above the 99th percentile raises the scene peak", record(20000, 900, {{50, 10}, {99, 800}}),
       kAverageAbovePercentile99, 900, 20000, true},
      {"no maxSCL: no top", record(0, 10, {{99, 3000}}), 0, 3000, 0, false},
      {"no 99th percentile: maxSCL", record(7000, 10, {{50, 20}}), 0, 7000, 7000, true},
      {"no 99th percentile, maxSCL contradicted: the largest of the rest",
       record(70, 10, {{50, 20}, {95, 400}}), kMaxsclBelowPercentile, 400, 0, false},
      {"a distribution of zeros was not measured: maxSCL",
       record(3584, 1024, {{1, 0}, {5, 0}, {10, 100}, {25, 0}, {50, 0}, {99, 0}}), 0, 3584, 3584, true},
      {"no distribution, a placeholder maxSCL: the average", record(12, 1024, {{10, 100}, {50, 0}, {99, 0}}),
       kMaxsclBelowAverage, 1024, 0, false},
      {"everything held at full scale", record(200000, 10, {{99, 300000}}), 0, 100000, 100000, true},
  };
  for (const auto& c : cases) {
    const TrustedStatistics t = trusted_statistics_of(c.meta);
    EXPECT_EQ(t.findings, c.findings) << c.name;
    EXPECT_EQ(t.scene_peak, c.scene_peak) << c.name;
    EXPECT_EQ(t.highlight_top, c.top) << c.name;
    EXPECT_EQ(t.maxscl_used, c.maxscl_used) << c.name;
  }
}

// Both 200 at 50 % and 100 at 75 % lie below the 3000 reached at 25 %. The report must keep the
// first fall and the maximum it was raised to, not be overwritten by the later one.
TEST(TrustedStatistics, NamesTheFirstFallingPercentile) {
  const TrustedStatistics t =
      trusted_statistics_of(record(20000, 100, {{1, 5}, {25, 3000}, {50, 200}, {75, 100}, {99, 2000}}));
  EXPECT_EQ(t.falling_percentage, 50);
  EXPECT_EQ(t.falling_value, 200u);
  EXPECT_EQ(t.raised_to, 3000u);
}

// No real stream's distribution or average is set aside, and the scene
// peak is the standard one, except where the conventions of
// pipeline/trusted_statistics.h apply: a placeholder maxSCL, or a
// distribution of zeros (where the standard scene peak is 0).
TEST(TrustedStatistics, EveryRealPayloadIsTrusted) {
  size_t placeholders = 0, unmeasured = 0;
  for (const std::string& stream : velmora_test::t35_fixture_streams()) {
    size_t frame = 0;
    for (const auto& payload : velmora_test::t35_fixture(stream)) {
      HDR10PlusParsedMetaData m;
      // Zeroed for every payload, so no value carries over from the one before.
      std::memset(&m, 0, sizeof m);
      if (decode_user_data_registered_itu_t_t35(payload.data(), static_cast<uint16_t>(payload.size()), &m) != 0)
        continue;
      const TrustedStatistics t = trusted_statistics_of(m);
      // The number counts decoded payloads: one that fails to decode is skipped above without
      // advancing it.
      const std::string where = stream + " payload " + std::to_string(frame++);
      // The two maxSCL findings are left out of the mask because real streams do carry placeholder
      // maxSCL values.
      EXPECT_EQ(t.findings & (kFallingPercentile | kAverageAbovePercentile99), 0u) << where;
      if (!t.maxscl_used && t.maxscl != 0) {
        ++placeholders;
        // Set aside, it never leaves the scene peak below it.
        EXPECT_GE(t.scene_peak, t.maxscl) << where;
      }
      if (!t.distribution_used) ++unmeasured;
      if (t.distribution_used) {
        if (t.maxscl_used || t.maxscl == 0) {
          EXPECT_EQ(maxscl_to_normalised(t.scene_peak), scene_peak_of(m)) << where;
        } else {
          // scene_peak_of would cap the peak at the placeholder maxSCL, so here the 99th
          // percentile itself is the reference.
          EXPECT_EQ(t.scene_peak, t.percentile99) << where;
        }
      }
    }
  }
  // Without these two checks the test would also pass if no payload decoded, or if the fixtures no
  // longer held the two exceptions that the branches above allow for.
  EXPECT_GT(placeholders, 0u);
  EXPECT_GT(unmeasured, 0u);
}

}  // namespace
