/*
 * Tests decode_user_data_registered_itu_t_t35 against payloads built by a separate test writer. A
 * PayloadFields value goes through encode_payload, the bytes through decode_exact, and the
 * resulting record is compared byte by byte with the one the encoder predicts for that length.
 * Records start from patterned_record() in most tests, so a field the decoder should have left
 * alone shows up if it was written. The cases run from one small payload through truncations and
 * oversized matrices to random shapes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "metadata/decoded_record.h"
#include "support/payload_writer.h"
#include "velmora/metadata.h"

namespace {

using velmora_test::decode_exact;
using velmora_test::describe_offsets;
using velmora_test::differing_bytes;
using velmora_test::EncodedPayload;
using velmora_test::encode_payload;
using velmora_test::patterned_record;
using velmora_test::PayloadFields;

// One window, no optional parts: 171 of its 176 bits are syntax.
const std::vector<uint8_t> kOneWindow = {0xb5, 0x00, 0x3c, 0x00, 0x01, 0x04, 0x01, 0x40,
                                         0x00, 0x1f, 0x43, 0x0d, 0x40, 0xc3, 0x50, 0x30,
                                         0xd4, 0x09, 0xc4, 0x00, 0x00, 0x00};

// The field values behind kOneWindow. Several tests start from them and switch on one more part.
PayloadFields one_window_fields() {
  PayloadFields s;
  s.targeted_maximum_luminance = 1000;
  s.windows[0].maxscl[0] = 100000;
  s.windows[0].maxscl[1] = 50000;
  s.windows[0].maxscl[2] = 25000;
  s.windows[0].average_maxrgb = 10000;
  return s;
}

// The do-while wrapper makes the macro one statement and keeps diff_ local, so it can be used
// several times in a test. It reports byte offsets, which can be matched to fields through the
// record's layout.
#define EXPECT_RECORDS_EQ(actual, expected)                                        \
  do {                                                                             \
    const auto diff_ = differing_bytes(actual, expected);                          \
    EXPECT_TRUE(diff_.empty()) << "records differ at bytes" << describe_offsets(diff_); \
  } while (0)

TEST(PayloadDecoder, DecodesAOneWindowPayload) {
  HDR10PlusParsedMetaData m = patterned_record();
  ASSERT_EQ(decode_exact(kOneWindow, kOneWindow.size(), &m), 0);
  EXPECT_EQ(m.itu_t_t35_country_code, 181);
  EXPECT_EQ(m.itu_t_t35_terminal_provider_code, 60);
  EXPECT_EQ(m.itu_t_t35_terminal_provider_oriented_code, 1);
  EXPECT_EQ(m.application_identifier, 4);
  EXPECT_EQ(m.application_version, 1);
  EXPECT_EQ(m.num_windows, 1);
  // The byte 0x40 at offset 7 starts with 01, the window count. Its other six bits, then 0x00,
  // 0x1f and the top five bits of 0x43, form the 27-bit luminance 0x3E8 = 1000.
  EXPECT_EQ(m.targeted_system_display_maximum_luminance, 1000u);
  EXPECT_EQ(m.targeted_system_display_actual_peak_luminance_flag, 0);
  EXPECT_EQ(m.maxscl[0][0], 100000u);
  EXPECT_EQ(m.maxscl[0][1], 50000u);
  EXPECT_EQ(m.maxscl[0][2], 25000u);
  EXPECT_EQ(m.average_maxrgb[0], 10000u);
  EXPECT_EQ(m.num_distribution_maxrgb_percentiles[0], 0);
  EXPECT_EQ(m.fraction_bright_pixels[0], 0);
  EXPECT_EQ(m.mastering_display_actual_peak_luminance_flag, 0);
  EXPECT_EQ(m.tone_mapping_flag[0], 0);
  EXPECT_EQ(m.color_saturation_mapping_flag[0], 0);

  // The test writer agrees bit for bit, and predicts every other byte of
  // the record, padding included, to be as the caller left it.
  const EncodedPayload encoded = encode_payload(one_window_fields());
  // 58 header bits, 27 of luminance and 1 flag, 82 of statistics, then the mastering, tone mapping
  // and saturation flags: 58 + 28 + 82 + 3 = 171.
  EXPECT_EQ(encoded.bits, 171u);
  EXPECT_EQ(encoded.bytes, kOneWindow);
  EXPECT_RECORDS_EQ(m, encoded.expected(patterned_record(), kOneWindow.size()));
}

TEST(PayloadDecoder, TrailingBytesAreIgnored) {
  HDR10PlusParsedMetaData exact = patterned_record();
  ASSERT_EQ(decode_exact(kOneWindow, kOneWindow.size(), &exact), 0);
  // Zeros, ones and a mixed pattern are tried, so a decoder that read on into the filler would
  // give a different record for at least one of them.
  for (const uint8_t filler : {uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0x5A}}) {
    std::vector<uint8_t> longer = kOneWindow;
    longer.insert(longer.end(), 9, filler);
    HDR10PlusParsedMetaData m = patterned_record();
    EXPECT_EQ(decode_exact(longer, longer.size(), &m), 0);
    EXPECT_RECORDS_EQ(m, exact);
  }
}

// An element is stored only when all its bits are present. With 2 bytes, half of the 16-bit
// provider code is there and it counts as missing. With 8 bytes, the 2-bit window count ends at
// bit 58 and is stored, but the 27-bit luminance would need 85 bits. With 21 bytes, the 168 bits
// end exactly after the statistics, so the mastering flag is the first to go.
TEST(PayloadDecoder, ShortHeadersStoreWhatFits) {
  // Length in bytes, and the first element that is not stored.
  const struct {
    size_t length;
    const char* missing;
  } cases[] = {
      {0, "itu_t_t35_country_code"},
      {1, "itu_t_t35_terminal_provider_code"},
      {2, "itu_t_t35_terminal_provider_code"},
      {3, "itu_t_t35_terminal_provider_oriented_code"},
      {4, "itu_t_t35_terminal_provider_oriented_code"},
      {5, "application_identifier"},
      {6, "application_version"},
      {7, "num_windows"},
      {8, "targeted_system_display_maximum_luminance"},
      {21, "mastering_display_actual_peak_luminance_flag"},
  };
  const EncodedPayload encoded = encode_payload(one_window_fields());
  for (const auto& c : cases) {
    SCOPED_TRACE("length " + std::to_string(c.length));
    ASSERT_NE(encoded.first_missing(c.length), nullptr);
    // Checks the encoder's own idea of where the cut falls first, because the expected record
    // below is built from it.
    EXPECT_EQ(encoded.first_missing(c.length)->name, c.missing);
    HDR10PlusParsedMetaData m = patterned_record();
    EXPECT_EQ(decode_exact(kOneWindow, c.length, &m), -22);
    EXPECT_RECORDS_EQ(m, encoded.expected(patterned_record(), c.length));
  }

  HDR10PlusParsedMetaData untouched = patterned_record();
  // A null pointer is acceptable with length 0: the call reports truncation and leaves the record
  // as it was.
  EXPECT_EQ(decode_user_data_registered_itu_t_t35(nullptr, 0, &untouched), -22);
  EXPECT_RECORDS_EQ(untouched, patterned_record());

  HDR10PlusParsedMetaData six = patterned_record();
  EXPECT_EQ(decode_exact(kOneWindow, 6, &six), -22);
  EXPECT_EQ(six.application_identifier, 4);
  EXPECT_EQ(six.application_version, patterned_record().application_version);
}

// The byte after 0xFF must be read as the first half of the provider code. Skipping it as an
// extension would turn 0x00 0x3c into 0x3c00, and the code would be 15360 instead of 60.
TEST(PayloadDecoder, CountryCodeFFHasNoExtensionByte) {
  std::vector<uint8_t> bytes = kOneWindow;
  bytes[0] = 0xFF;
  HDR10PlusParsedMetaData m = patterned_record();
  ASSERT_EQ(decode_exact(bytes, bytes.size(), &m), 0);
  EXPECT_EQ(m.itu_t_t35_country_code, 0xFF);
  EXPECT_EQ(m.itu_t_t35_terminal_provider_code, 60);
  EXPECT_EQ(m.maxscl[0][0], 100000u);
}

TEST(PayloadDecoder, NoWindowsNeedsEightySevenBits) {
  PayloadFields s;
  s.num_windows = 0;
  // The largest value the 27-bit field can hold, so a lost top bit would show.
  s.targeted_maximum_luminance = (1u << 27) - 1;
  const EncodedPayload encoded = encode_payload(s);
  // 58 header bits, 27 of luminance, the targeted display flag and the mastering flag make 87.
  // With no windows there are no statistics or tone curves, and 11 bytes leave one spare bit.
  ASSERT_EQ(encoded.bits, 87u);
  ASSERT_EQ(encoded.bytes.size(), 11u);

  HDR10PlusParsedMetaData m = patterned_record();
  EXPECT_EQ(decode_exact(encoded.bytes, 11, &m), 0);
  EXPECT_EQ(m.num_windows, 0);
  EXPECT_EQ(m.targeted_system_display_maximum_luminance, (1u << 27) - 1);
  EXPECT_RECORDS_EQ(m, encoded.expected(patterned_record(), 11));

  HDR10PlusParsedMetaData short_one = patterned_record();
  // Ten bytes hold 80 bits, which ends inside the luminance field, so the mastering flag is not
  // reached.
  EXPECT_EQ(decode_exact(encoded.bytes, 10, &short_one), -22);
  EXPECT_EQ(short_one.mastering_display_actual_peak_luminance_flag,
            patterned_record().mastering_display_actual_peak_luminance_flag);
}

TEST(PayloadDecoder, ThreeWindowsFillSlotsOneAndTwoOfTheGeometry) {
  std::mt19937 rng(3);
  const PayloadFields s = velmora_test::largest_payload_fields(rng);
  const EncodedPayload encoded = encode_payload(s);
  HDR10PlusParsedMetaData m = patterned_record();
  ASSERT_EQ(decode_exact(encoded.bytes, encoded.bytes.size(), &m), 0);
  // The payload carries geometry only for windows 1 and 2, so slot 0 of the geometry arrays must
  // still hold the caller's pattern. Statistics, tone curve and saturation use all three slots.
  const HDR10PlusParsedMetaData before = patterned_record();
  EXPECT_EQ(m.window_upper_left_corner_x[0], before.window_upper_left_corner_x[0]);
  EXPECT_EQ(m.center_of_ellipse_y[0], before.center_of_ellipse_y[0]);
  EXPECT_EQ(m.rotation_angle[0], before.rotation_angle[0]);
  EXPECT_EQ(m.overlap_process_option[0], before.overlap_process_option[0]);
  for (int w = 1; w < 3; ++w) {
    EXPECT_EQ(m.window_upper_left_corner_x[w], s.windows[w].upper_left_x);
    EXPECT_EQ(m.semiminor_axis_external_ellipse[w], s.windows[w].semiminor_external);
    EXPECT_EQ(m.overlap_process_option[w], s.windows[w].overlap);
  }
  for (int w = 0; w < 3; ++w) {
    EXPECT_EQ(m.maxscl[w][2], s.windows[w].maxscl[2]);
    EXPECT_EQ(m.distribution_maxrgb_percentiles[w][14], s.windows[w].distribution[14].second);
    EXPECT_EQ(m.bezier_curve_anchors[w][14], s.windows[w].anchors[14]);
    EXPECT_EQ(m.color_saturation_weight[w], s.windows[w].saturation_weight);
  }
  // The writer's entries are a flat list in row order: 24 * 25 + 24 = 624 is the last of a full
  // matrix.
  EXPECT_EQ(m.mastering_display_actual_peak_luminance[24][24], s.mastering.entries[624]);
  EXPECT_RECORDS_EQ(m, encoded.expected(patterned_record(), encoded.bytes.size()));
}

// A tone mapping flag of 0 drops the knee point and anchors from the payload, and the saturation
// flag follows directly. A decoder that still read them would take the saturation bits for a knee
// point and lose its place.
TEST(PayloadDecoder, ToneMappingFlagZeroStillReadsSaturation) {
  PayloadFields s;
  s.windows[0].tone_mapping = 0;
  s.windows[0].knee_x = 4095;  // not written: the flag is 0
  s.windows[0].saturation = 1;
  s.windows[0].saturation_weight = 42;
  const EncodedPayload encoded = encode_payload(s);
  HDR10PlusParsedMetaData m = patterned_record();
  ASSERT_EQ(decode_exact(encoded.bytes, encoded.bytes.size(), &m), 0);
  EXPECT_EQ(m.tone_mapping_flag[0], 0);
  EXPECT_EQ(m.knee_point_x[0], patterned_record().knee_point_x[0]);
  EXPECT_EQ(m.num_bezier_curve_anchors[0], patterned_record().num_bezier_curve_anchors[0]);
  EXPECT_EQ(m.color_saturation_mapping_flag[0], 1);
  EXPECT_EQ(m.color_saturation_weight[0], 42);
}

// A payload whose every prefix is decoded: the result is 0 only for the
// whole payload, and each prefix stores exactly the elements that fit in
// it, the rest of the record keeping its pattern.
void expect_every_prefix(const EncodedPayload& encoded) {
  // The bound includes the full size, so the last round is the complete payload and the only one
  // that may return 0.
  for (size_t length = 0; length <= encoded.bytes.size(); ++length) {
    HDR10PlusParsedMetaData m = patterned_record();
    const int32_t result = decode_exact(encoded.bytes, length, &m);
    const auto* missing = encoded.first_missing(length);
    SCOPED_TRACE("length " + std::to_string(length) + ", stops at " +
                 (missing != nullptr ? missing->name : std::string("nothing")));
    ASSERT_EQ(result, missing == nullptr ? 0 : -22);
    // An assertion stops at the first bad length; one misplaced field would otherwise repeat its
    // failure for every longer prefix.
    const auto diff = differing_bytes(m, encoded.expected(patterned_record(), length));
    ASSERT_TRUE(diff.empty()) << "records differ at bytes" << describe_offsets(diff);
  }
}

TEST(PayloadDecoder, EveryTruncationOfTheLargestPayload) {
  std::mt19937 rng(2094);
  const EncodedPayload encoded = encode_payload(velmora_test::largest_payload_fields(rng));
  // 58 header bits, 2 x 153 of geometry, 29 of display peak and flag, two
  // matrices of 10 + 4 x 625, 1 mastering flag, and per window 82 + 24 x 15
  // statistics, 28 + 10 x 15 tone curve, 2 flags and 6 of saturation.
  EXPECT_EQ(encoded.bits, 58u + 306u + 28u + 2u * 2510u + 1u + 3u * (442u + 178u + 2u + 6u));
  expect_every_prefix(encoded);
}

// Both matrices exceed the 25 by 25 the record holds, one mostly in rows and the other mostly in
// columns. The surplus entries must be consumed from the payload but not stored, at every possible
// cut.
TEST(PayloadDecoder, EveryTruncationWithOversizedMatrices) {
  std::mt19937 rng(40);
  PayloadFields s = velmora_test::largest_payload_fields(rng);
  s.targeted.rows = 31;
  s.targeted.cols = 27;
  // resize gives the filler value only to the added entries; those already in the list keep
  // theirs, though the new column count moves them to other places.
  s.targeted.entries.resize(31 * 27, 0x9);
  s.mastering.rows = 26;
  s.mastering.cols = 31;
  s.mastering.entries.resize(26 * 31, 0x6);
  expect_every_prefix(encode_payload(s));
}

TEST(PayloadDecoder, OversizedMatrixKeepsItsEntriesInsideTheRecord) {
  // Two rows of 31: entry (0, 25) is not entry (1, 0), and the statistics
  // after the matrix come from where the payload puts them.
  PayloadFields s = one_window_fields();
  s.targeted_flag = 1;
  s.targeted.rows = 2;
  s.targeted.cols = 31;
  // Columns that fit hold 1 and the six surplus ones hold 15, so a surplus entry that spilled into
  // the next row would be easy to see.
  for (int i = 0; i < 62; ++i) s.targeted.entries.push_back(static_cast<uint8_t>(i % 31 < 25 ? 1 : 15));
  s.targeted.entries[31] = 7;  // (1, 0)
  const EncodedPayload encoded = encode_payload(s);
  HDR10PlusParsedMetaData m{};
  ASSERT_EQ(decode_exact(encoded.bytes, encoded.bytes.size(), &m), 0);
  EXPECT_EQ(m.num_rows_targeted_system_display_actual_peak_luminance, 2);
  EXPECT_EQ(m.num_cols_targeted_system_display_actual_peak_luminance, 31);
  EXPECT_EQ(m.targeted_system_display_actual_peak_luminance[0][24], 1);
  EXPECT_EQ(m.targeted_system_display_actual_peak_luminance[1][0], 7);
  EXPECT_EQ(m.targeted_system_display_actual_peak_luminance[1][24], 1);
  // The record began zeroed and only two rows were sent, so a nonzero value here would mean that
  // entries ran on into a third row.
  EXPECT_EQ(m.targeted_system_display_actual_peak_luminance[2][0], 0);
  EXPECT_EQ(m.maxscl[0][0], 100000u);
  EXPECT_EQ(m.average_maxrgb[0], 10000u);

  // 31 rows: a decode that stops inside rows 25 to 30 has written nothing
  // past the matrix (row 25 would be maxscl).
  s.targeted.rows = 31;
  s.targeted.entries.assign(31 * 31, 0xF);
  const EncodedPayload tall = encode_payload(s);
  const HDR10PlusParsedMetaData before = patterned_record();
  // 86 bits reach through the targeted display flag, 10 give the row and column counts, and 28
  // rows of 31 four-bit entries take 3472. That is 3568 bits or 446 bytes, so rows 25 to 27 have
  // been read when the data runs out.
  const size_t inside_row_28 = (86 + 10 + 4 * (31 * 28)) / 8;
  HDR10PlusParsedMetaData cut = before;
  ASSERT_EQ(decode_exact(tall.bytes, inside_row_28, &cut), -22);
  EXPECT_EQ(std::memcmp(&cut.maxscl, &before.maxscl, sizeof cut.maxscl), 0);
  // Confirms that the decode filled the matrix to its last entry before it stopped.
  EXPECT_EQ(cut.targeted_system_display_actual_peak_luminance[24][24], 0xF);
}

TEST(PayloadDecoder, RandomShapesDecodeAsWritten) {
  std::mt19937 rng(1732);
  for (int round = 0; round < 400; ++round) {
    const EncodedPayload encoded = encode_payload(velmora_test::random_payload_fields(rng));
    std::vector<uint8_t> bytes = encoded.bytes;
    // Up to three random bytes follow the payload. The expected record is built from the encoded
    // size alone, so they must not change the result.
    const size_t extra = rng() % 4;
    for (size_t i = 0; i < extra; ++i) bytes.push_back(static_cast<uint8_t>(rng()));
    HDR10PlusParsedMetaData m = patterned_record();
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(decode_exact(bytes, bytes.size(), &m), 0);
    const auto diff = differing_bytes(m, encoded.expected(patterned_record(), encoded.bytes.size()));
    ASSERT_TRUE(diff.empty()) << "records differ at bytes" << describe_offsets(diff);
  }
}

}  // namespace
