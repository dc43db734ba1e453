// The metadata log dump at log level 2 over any record: the first input byte
// chooses between a record decoded from the rest of the input (what a host
// usually passes) and a record made of the input's raw bytes (one not made
// by the decoder, with any window count, list count or matrix size). The
// rest of the input is also the payload that the dump prints.

#include <android/log.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/logging.h"
#include "velmora/metadata.h"

namespace {

// Lines are formatted by the platform log and then dropped.
void discard(const __android_logger_data*, const char*) {}

int set_up() {
  velmora::g_log_level = 2;
  __android_log_set_logger(discard);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int ready = set_up();
  (void)ready;
  if (size == 0) return 0;
  const bool raw_record = (data[0] & 1) != 0;
  const uint8_t* rest = data + 1;
  const size_t rest_size = size - 1;
  const auto length = static_cast<unsigned short>(std::min<size_t>(rest_size, 0xFFFF));

  // The record alone in its heap block: a walk past its end trips the
  // address sanitizer.
  auto record = std::make_unique<HDR10PlusParsedMetaData>();
  std::memset(record.get(), 0, sizeof *record);
  if (raw_record)
    std::memcpy(record.get(), rest, std::min(rest_size, sizeof *record));
  else
    decode_user_data_registered_itu_t_t35(rest, length, record.get());

  // The payload in a block of its own exact size, for the same reason.
  std::unique_ptr<unsigned char[]> payload(new unsigned char[length]);
  if (length > 0) std::memcpy(payload.get(), rest, length);
  print_user_data_registered_itu_t_t35(payload.get(), length, record.get());
  return 0;
}
