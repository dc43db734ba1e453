// Our T.35 / ST 2094-40 encoder, against payloads of real streams.
#include <gtest/gtest.h>

#include <cstring>

#include "media/hdr10plus_json.h"
#include "media/metadata_input.h"
#include "media/t35_encoder.h"
#include "tools/tool_fixtures.h"
#include "whole_json.h"

namespace {

using namespace velmora_media;
using velmora_test::hex_bytes;
using velmora_test::stream_path;

// A record with the fixed header values and everything else zero: no windows and no optional part.
// Tests then switch on just what they count.
HDR10PlusParsedMetaData blank() {
  HDR10PlusParsedMetaData m;
  // The record is declared without an initialiser, so it is cleared before any field is set.
  std::memset(&m, 0, sizeof m);
  m.itu_t_t35_country_code = 0xB5;
  m.itu_t_t35_terminal_provider_code = 0x3C;
  m.itu_t_t35_terminal_provider_oriented_code = 1;
  m.application_identifier = 4;
  m.application_version = 1;
  return m;
}

TEST(T35Encoder, WritesTheFewestBytesOfTheSyntax) {
  // The 171 bits are 58 up to and including num_windows, 27 of luminance and its flag, 1 mastering
  // flag, and 84 for the window: 3 x 17 maxscl, 17 average, 4 percentile count, 10 bright pixels
  // and 2 flags.
  HDR10PlusParsedMetaData m = blank();
  m.num_windows = 1;
  m.targeted_system_display_maximum_luminance = 1000;
  m.maxscl[0][0] = 100000;
  m.maxscl[0][1] = 50000;
  m.maxscl[0][2] = 25000;
  m.average_maxrgb[0] = 10000;
  // 171 bits: 22 bytes, the last five bits zero.
  EXPECT_EQ(encode_t35_payload(m), hex_bytes("b5003c000104014000" "1f430d40c35030d409c4000000"));

  // With no windows the per-window parts vanish, leaving 58 + 28 + 1 = 87 bits. The luminance is
  // the largest 27 bits can hold, so it must be accepted.
  HDR10PlusParsedMetaData none = blank();
  none.targeted_system_display_maximum_luminance = 0x7FFFFFF;
  EXPECT_EQ(encode_t35_payload(none).size(), 11u);  // 87 bits
}

TEST(T35Encoder, EveryOptionalPartAddsItsBits) {
  HDR10PlusParsedMetaData m = blank();
  m.num_windows = 3;
  // Each window after the first adds 153 bits of geometry, and all three have the 82 bits of
  // statistics and two flags. That makes 645 bits, or 81 bytes.
  const size_t base = 58 + 2 * 153 + 28 + 1 + 3 * (82 + 2);
  // This gives bytes, so expected bit counts are rounded up with (bits + 7) / 8.
  auto bits_of = [](const HDR10PlusParsedMetaData& r) { return encode_t35_payload(r).size(); };
  EXPECT_EQ(bits_of(m), (base + 7) / 8);
  m.targeted_system_display_actual_peak_luminance_flag = 1;
  m.num_rows_targeted_system_display_actual_peak_luminance = 25;
  m.num_cols_targeted_system_display_actual_peak_luminance = 25;
  m.mastering_display_actual_peak_luminance_flag = 1;
  m.num_rows_mastering_display_actual_peak_luminance = 2;
  m.num_cols_mastering_display_actual_peak_luminance = 3;
  // The percentiles, the curve and the saturation weight each go to a different window, so an
  // encoder that read one window's counts for all would miss the size.
  m.num_distribution_maxrgb_percentiles[2] = 15;
  m.tone_mapping_flag[1] = 1;
  m.num_bezier_curve_anchors[1] = 15;
  m.color_saturation_mapping_flag[0] = 1;
  // A matrix costs two 5-bit dimensions and 4 bits a cell, a percentile 7 + 17 bits, a curve 12 +
  // 12 for the knee, 4 for the count and 10 an anchor, and a saturation weight 6. The sum is 3733
  // bits, or 467 bytes.
  const size_t full = base + (10 + 4 * 625) + (10 + 4 * 6) + 24 * 15 + (28 + 150) + 6;
  EXPECT_EQ(bits_of(m), (full + 7) / 8);
}

TEST(T35Encoder, RefusesCodesWiderThanTheirElements) {
  struct Case {
    void (*set)(HDR10PlusParsedMetaData&);
    const char* message;
  } cases[] = {
      {[](HDR10PlusParsedMetaData& m) { m.num_windows = 4; }, "num_windows = 4 does not fit in 2 bits"},
      {[](HDR10PlusParsedMetaData& m) { m.maxscl[0][1] = 131072; }, "maxscl[0] = 131072 does not fit in 17 bits"},
      {[](HDR10PlusParsedMetaData& m) { m.tone_mapping_flag[0] = 1; m.knee_point_x[0] = 4096; },
       "knee_point_x[0] = 4096 does not fit in 12 bits"},
      {[](HDR10PlusParsedMetaData& m) { m.num_distribution_maxrgb_percentiles[0] = 16; },
       "num_distribution_maxrgb_percentiles[0] = 16 does not fit in 4 bits"},
      {[](HDR10PlusParsedMetaData& m) {
         m.mastering_display_actual_peak_luminance_flag = 1;
         // A 5-bit row count could carry 26, so it is the record's array bound that refuses it,
         // not the width of the element.
         m.num_rows_mastering_display_actual_peak_luminance = 26;
         m.num_cols_mastering_display_actual_peak_luminance = 2;
       },
       "mastering_display_actual_peak_luminance: a 26 x 2 matrix does not fit the record's 25 x 25"},
  };
  for (const Case& c : cases) {
    HDR10PlusParsedMetaData m = blank();
    // One window puts the elements at index 0 into the payload; the first case then overwrites the
    // count itself.
    m.num_windows = 1;
    c.set(m);
    try {
      encode_t35_payload(m);
      ADD_FAILURE() << c.message;
    } catch (const EncodeError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

// The JSON beside each stream, encoded, gives the stream's payloads byte
// for byte, frame for frame.
TEST(T35Encoder, JsonBesideEachStreamEncodesToTheStreamsPayloads) {
  const std::pair<const char*, const char*> pairs[] = {
      {"regular.hevc", "regular_metadata.json"},
      {"regular.mkv", "regular_metadata.json"},
      {"single-frame.hevc", "single-frame-metadata.json"},
      {"dhdr10-opt.hevc", "metadata-dhdr10-opt.json"},
  };
  for (const auto& [stream, json] : pairs) {
    const MetadataInput s = read_metadata_input(stream_path(stream), InputKind::automatic);
    const JsonMetadata j = parse_hdr10plus_json(velmora_test::read_file(stream_path(json)));
    // The loop indexes both lists with the same number, so a difference in length has to end the
    // test here.
    ASSERT_EQ(s.timeline.frames.size(), j.frames.size()) << stream;
    for (size_t f = 0; f < j.frames.size(); ++f) {
      const TimelineFrame& frame = s.timeline.frames[f];
      // A frame holds an index into the timeline's payloads, and kNoPayload must be ruled out
      // before it is used as one.
      ASSERT_NE(frame.payload, kNoPayload) << stream << " frame " << f;
      EXPECT_EQ(s.timeline.payloads[frame.payload], encode_t35_payload(j.frames[f].record))
          << stream << " frame " << f;
    }
  }
}

}  // namespace
