#include <cstdlib>

#include "platform/logging.h"
#include "platform/platform_property.h"

namespace velmora {

namespace {
constexpr const char kLogLevelProperty[] = "vendor.display.hdrloglevel";
}  // namespace

int32_t log_level_from_text(const char* text) {
  if (text == nullptr || text[0] == '\0') return 1;
  // atoi()'s rules without its undefined overflow: strtol saturates, and the
  // result is then taken as 32 bits.
  const long parsed = std::strtol(text, nullptr, 10);
  const auto value = static_cast<uint32_t>(static_cast<unsigned long>(parsed));
  return value <= 2 ? static_cast<int32_t>(value) : 1;
}

int32_t read_log_level_property() {
  char value[kPropertyValueMax];
  if (!read_platform_property(kLogLevelProperty, value)) return 1;
  return log_level_from_text(value);
}

}  // namespace velmora
