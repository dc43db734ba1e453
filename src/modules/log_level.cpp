#include <cstdlib>
#include <cstring>

#include "modules/logging.h"

#if defined(__ANDROID__)
#include <cutils/properties.h>
#endif

namespace velmora {

namespace {
constexpr const char kLogLevelProperty[] = "vendor.display.hdrloglevel";
// Android's PROPERTY_VALUE_MAX: values are at most 91 characters.
constexpr size_t kPropertyValueMax = 92;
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
  char value[kPropertyValueMax] = {};
#if defined(__ANDROID__)
  if (property_get(kLogLevelProperty, value, nullptr) < 1) return 1;
#else
  // No system properties here: the environment variable of the same name
  // stands in, cut to the length a property value can have.
  const char* env = std::getenv(kLogLevelProperty);
  if (env == nullptr) return 1;
  std::strncpy(value, env, kPropertyValueMax - 1);
#endif
  return log_level_from_text(value);
}

}  // namespace velmora
