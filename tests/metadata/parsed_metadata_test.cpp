/*
 * Pins the size of the parsed metadata record and the byte offsets of selected array entries, so
 * that a layout change fails here.
 */
#include <gtest/gtest.h>

#include <cstddef>

#include "velmora/parsed_metadata.h"

namespace {

size_t offset_in(const HDR10PlusParsedMetaData& m, const void* p) {
  return static_cast<size_t>(static_cast<const unsigned char*>(p) -
                             reinterpret_cast<const unsigned char*>(&m));
}

// The record is read by a separately built module: array entries must sit
// at the bytes that module expects.
TEST(ParsedMetadata, ArrayEntriesSitWhereTheModuleReadsThem) {
  const HDR10PlusParsedMetaData m{};
  EXPECT_EQ(sizeof m, 1732u);
  // Entries are single bytes in rows of 25 from offset 79, so [1][0] is at 79 + 25 = 104 and
  // [24][24] at 79 + 624 = 703.
  EXPECT_EQ(offset_in(m, &m.targeted_system_display_actual_peak_luminance[1][0]), 104u);
  EXPECT_EQ(offset_in(m, &m.targeted_system_display_actual_peak_luminance[24][24]), 703u);
  EXPECT_EQ(offset_in(m, &m.mastering_display_actual_peak_luminance[24][24]), 1613u);
  EXPECT_EQ(offset_in(m, &m.maxscl[1][0]), 716u);
  EXPECT_EQ(offset_in(m, &m.maxscl[1][2]), 724u);
  EXPECT_EQ(offset_in(m, &m.distribution_maxrgb_percentages[2][14]), 799u);
  EXPECT_EQ(offset_in(m, &m.distribution_maxrgb_percentiles[2][14]), 976u);
  // The anchors start at 1634; one row of 15 two-byte entries takes 30 bytes, and entry 3 lies 6
  // bytes further.
  EXPECT_EQ(offset_in(m, &m.bezier_curve_anchors[1][3]), 1634u + 30u + 6u);
  EXPECT_EQ(offset_in(m, &m.color_saturation_weight[2]), 1729u);
}

}  // namespace
