// Helpers for comparing decoded records in the metadata tests.
#ifndef VELMORA_TESTS_METADATA_DECODED_RECORD_H
#define VELMORA_TESTS_METADATA_DECODED_RECORD_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "velmora/parsed_metadata.h"

namespace velmora_test {

// Byte offsets, padding included, at which two records differ.
inline std::vector<size_t> differing_bytes(const HDR10PlusParsedMetaData& a,
                                           const HDR10PlusParsedMetaData& b) {
  std::vector<size_t> out;
  const auto* pa = reinterpret_cast<const unsigned char*>(&a);
  const auto* pb = reinterpret_cast<const unsigned char*>(&b);
  for (size_t i = 0; i < sizeof a; ++i)
    if (pa[i] != pb[i]) out.push_back(i);
  return out;
}

inline std::string describe_offsets(const std::vector<size_t>& offsets) {
  std::string text;
  for (size_t i = 0; i < offsets.size() && i < 16; ++i) text += " " + std::to_string(offsets[i]);
  if (offsets.size() > 16) text += " ...";
  return text;
}

// Decodes `bytes` from a heap block of exactly their size, so that the
// address sanitizer sees any read past the end.
int32_t decode_exact(const std::vector<uint8_t>& bytes, size_t length, HDR10PlusParsedMetaData* m);

}  // namespace velmora_test

#endif  // VELMORA_TESTS_METADATA_DECODED_RECORD_H
