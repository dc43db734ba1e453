/*
 * Hands the decoder a heap copy of a payload's first `length` bytes; `length` must not exceed the
 * vector's size or 65535, the limit of the narrowed argument.
 */
#include "metadata/decoded_record.h"

#include <memory>

#include "velmora/metadata.h"

namespace velmora_test {

int32_t decode_exact(const std::vector<uint8_t>& bytes, size_t length, HDR10PlusParsedMetaData* m) {
  std::unique_ptr<unsigned char[]> block(new unsigned char[length]);
  // An empty vector's data() may be null, which memcpy does not accept even for zero bytes.
  if (length > 0) std::memcpy(block.get(), bytes.data(), length);
  return decode_user_data_registered_itu_t_t35(block.get(), static_cast<unsigned short>(length), m);
}

}  // namespace velmora_test
