#include <cstdio>

#include "velmora/velmora.h"

namespace {

// B5 00 3C 00 01 04: T.35 country code (United States), terminal provider
// 0x003C, provider-oriented code 0x0001, ST 2094 application 4 (-40). The
// application version that follows is not tested.
constexpr uint8_t kHdr10PlusHeader[] = {0xB5, 0x00, 0x3C, 0x00, 0x01, 0x04};
constexpr uint16_t kMinimumLength = 11;

bool carries_hdr10plus(const DynamicMetadataBlock& block) {
  if (block.length < kMinimumLength) return false;
  for (size_t i = 0; i < sizeof kHdr10PlusHeader; ++i) {
    if (block.payload[i] != kHdr10PlusHeader[i]) return false;
  }
  return true;
}

}  // namespace

extern "C" void validate_dynamic_metadata(DynamicMetadataBlock* block) {
  const bool accepted = carries_hdr10plus(*block);
  block->valid = accepted ? 1 : 0;
  std::puts(accepted ? "validData = TRUE" : "validData = FALSE!");
}
