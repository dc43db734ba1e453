// Builds ST 2094-40 payloads bit by bit from a description of their
// elements, and says for each element where it ends and which field of the
// decoded record it fills, so that a test can predict the record that any
// prefix of the payload decodes to.
#ifndef VELMORA_TESTS_SUPPORT_PAYLOAD_WRITER_H
#define VELMORA_TESTS_SUPPORT_PAYLOAD_WRITER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "velmora/parsed_metadata.h"

namespace velmora_test {

struct PeakMatrixFields {
  uint8_t rows = 0;              // 5-bit code: 0..31
  uint8_t cols = 0;              // 5-bit code: 0..31
  std::vector<uint8_t> entries;  // rows x cols 4-bit codes, row by row
};

struct WindowFields {
  // Elliptical selector, written for windows 1 and 2 only.
  uint16_t upper_left_x = 0, upper_left_y = 0, lower_right_x = 0, lower_right_y = 0;
  uint16_t center_x = 0, center_y = 0;
  uint8_t rotation = 0;
  uint16_t semimajor_internal = 0, semimajor_external = 0, semiminor_external = 0;
  uint8_t overlap = 0;
  // Scene statistics: 17-bit levels, 7-bit percentages, 10-bit fraction.
  uint32_t maxscl[3] = {0, 0, 0};
  uint32_t average_maxrgb = 0;
  std::vector<std::pair<uint8_t, uint32_t>> distribution;  // (percentage, percentile), <= 15
  uint16_t fraction_bright_pixels = 0;
  // Tone curve, written when tone_mapping is 1: 12-bit knee, 10-bit anchors.
  uint8_t tone_mapping = 0;
  uint16_t knee_x = 0, knee_y = 0;
  std::vector<uint16_t> anchors;  // <= 15
  uint8_t saturation = 0;
  uint8_t saturation_weight = 0;  // 6 bits, written when saturation is 1
};

struct PayloadFields {
  uint8_t country_code = 0xB5;
  uint16_t provider_code = 0x003C;
  uint16_t provider_oriented_code = 0x0001;
  uint8_t application_identifier = 4;
  uint8_t application_version = 1;
  uint8_t num_windows = 1;  // 2 bits: 0..3
  WindowFields windows[3];
  uint32_t targeted_maximum_luminance = 0;  // 27 bits
  uint8_t targeted_flag = 0;
  PeakMatrixFields targeted;
  uint8_t mastering_flag = 0;
  PeakMatrixFields mastering;
};

// One syntax element as written: its name, the bit index just past it, and
// what a decoder that reads it stores in the record.
struct WrittenElement {
  std::string name;
  size_t end_bit;
  std::function<void(HDR10PlusParsedMetaData&)> store;
};

struct EncodedPayload {
  std::vector<uint8_t> bytes;  // the syntax, zero bits up to a whole byte
  size_t bits = 0;             // bits the syntax uses
  std::vector<WrittenElement> elements;

  // The record that decoding the first `length` bytes makes of `before`:
  // every element that fits stored, the rest left as they were.
  HDR10PlusParsedMetaData expected(const HDR10PlusParsedMetaData& before, size_t length) const;
  // The first element that does not fit in `length` bytes, or null.
  const WrittenElement* first_missing(size_t length) const;
};

// Throws std::invalid_argument when a value does not fit its width or a
// list or matrix does not match its count.
EncodedPayload encode_payload(const PayloadFields& fields);

// The largest payload the syntax allows with matrices the record can hold:
// three windows, both matrices 25 x 25, 15 distribution entries and 15
// anchors per window, every flag set; values drawn from `rng` across each
// element's whole code range.
PayloadFields largest_payload_fields(std::mt19937& rng);

// Any shape the syntax allows: 0 to 3 windows, flags at random, lists of 0
// to 15 entries, matrices of 0 to 31 rows and columns.
PayloadFields random_payload_fields(std::mt19937& rng);

// A record filled with a byte pattern that no decode produces by accident,
// padding included, to tell "untouched" from "written".
HDR10PlusParsedMetaData patterned_record();

}  // namespace velmora_test

#endif  // VELMORA_TESTS_SUPPORT_PAYLOAD_WRITER_H
