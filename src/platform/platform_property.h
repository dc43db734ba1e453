// Reading a platform property: the Android system property, or on other
// platforms the environment variable of the same name.
#ifndef VELMORA_SRC_PLATFORM_PLATFORM_PROPERTY_H
#define VELMORA_SRC_PLATFORM_PLATFORM_PROPERTY_H

#include <cstddef>

namespace velmora {

// Android's PROPERTY_VALUE_MAX: values are at most 91 characters.
inline constexpr size_t kPropertyValueMax = 92;

// The value of property `key` into `value`, cut to the length a property
// value can have and terminated. False when the property is absent or
// cannot be read (`value` then holds the empty text).
bool read_platform_property(const char* key, char (&value)[kPropertyValueMax]);

}  // namespace velmora

#endif  // VELMORA_SRC_PLATFORM_PLATFORM_PROPERTY_H
