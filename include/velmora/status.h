// Status codes of the library's and the run-time modules' operations.
//
// Hosts and modules are built separately and compare these values, so they
// are binding: negated errno values, 0 for success.
#ifndef VELMORA_STATUS_H
#define VELMORA_STATUS_H

#include <cstdint>

namespace velmora {

// The operation did what it was asked.
inline constexpr int32_t kSuccess = 0;
// -EINVAL: a null pointer, a value outside its documented range, or a
// payload that ends before its metadata does.
inline constexpr int32_t kInvalidArgument = -22;
// -ENOMEM: the frame's work arrays could not be allocated.
inline constexpr int32_t kOutOfMemory = -12;
// -EOPNOTSUPP: the run-time modules are missing or of another major version.
inline constexpr int32_t kNotSupported = -95;

}  // namespace velmora

#endif  // VELMORA_STATUS_H
