#include "platform/platform_property.h"

#include <cstdlib>
#include <cstring>

#if defined(__ANDROID__)
#include <cutils/properties.h>
#endif

namespace velmora {

bool read_platform_property(const char* key, char (&value)[kPropertyValueMax]) {
  std::memset(value, 0, sizeof value);
#if defined(__ANDROID__)
  return property_get(key, value, nullptr) >= 1;
#else
  // No system properties here: the environment variable of the same name
  // stands in.
  const char* env = std::getenv(key);
  if (env == nullptr) return false;
  std::strncpy(value, env, kPropertyValueMax - 1);
  return true;
#endif
}

}  // namespace velmora
