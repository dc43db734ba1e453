// Any byte string as a dynamic-metadata payload. Besides the sanitizers'
// checks (no read past the payload, no write past the record), a decode must
// return 0 or -22, leave the record's padding alone, and store window and
// list counts that fit the record's arrays.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "velmora/metadata.h"

namespace {

constexpr unsigned char kFill = 0xC3;
constexpr size_t kPadding[] = {1, 9, 49, 71, 1617, 1633, 1730, 1731};

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto length = static_cast<unsigned short>(size > 0xFFFF ? 0xFFFF : size);
  // The record alone in its heap block, so that any write outside it trips
  // the address sanitizer.
  auto record = std::make_unique<HDR10PlusParsedMetaData>();
  std::memset(record.get(), kFill, sizeof *record);
  const int32_t result = decode_user_data_registered_itu_t_t35(data, length, record.get());
  require(result == 0 || result == -22);

  const auto* bytes = reinterpret_cast<const unsigned char*>(record.get());
  for (size_t offset : kPadding) require(bytes[offset] == kFill);
  if (result == 0) {
    require(record->num_windows <= 3);
    for (int w = 0; w < record->num_windows; ++w) {
      require(record->num_distribution_maxrgb_percentiles[w] <= 15);
      if (record->tone_mapping_flag[w] != 0) require(record->num_bezier_curve_anchors[w] <= 15);
    }
  }
  return 0;
}
