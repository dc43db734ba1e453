// Our encoder of the ITU-T T.35 header and the ST 2094-40 syntax: the
// inverse of the library's decoder, field by field.
#ifndef VELMORA_TOOLS_MEDIA_T35_ENCODER_H
#define VELMORA_TOOLS_MEDIA_T35_ENCODER_H

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "velmora/parsed_metadata.h"

namespace velmora_media {

// A record the syntax cannot carry: a code wider than its element, or a
// peak-luminance matrix larger than the record's 25 x 25.
class EncodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The payload for `record`, from the country code on, in the fewest whole
// bytes (the last padded with zero bits). Every element present under the
// record's counts and flags is written; fields of absent elements are not
// read. Throws EncodeError naming the field that does not fit.
std::vector<uint8_t> encode_t35_payload(const HDR10PlusParsedMetaData& record);

}  // namespace velmora_media

#endif  // VELMORA_TOOLS_MEDIA_T35_ENCODER_H
