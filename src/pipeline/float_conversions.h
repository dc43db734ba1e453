// Float to integer conversions with every input defined: C++ leaves NaN and
// out-of-range values undefined, the grid design needs them pinned down.
#ifndef VELMORA_SRC_PIPELINE_FLOAT_CONVERSIONS_H
#define VELMORA_SRC_PIPELINE_FLOAT_CONVERSIONS_H

#include <cstdint>

namespace velmora {

// Truncation towards zero; NaN and negative values give 0, values beyond
// the range saturate.
inline uint32_t truncate_to_u32(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 4294967296.0f) return UINT32_MAX;
  return static_cast<uint32_t>(v);
}

// Truncation towards zero, saturating at both ends; NaN gives 0.
inline int32_t truncate_to_i32(float v) {
  if (v != v) return 0;
  if (v >= 2147483648.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace velmora

#endif  // VELMORA_SRC_PIPELINE_FLOAT_CONVERSIONS_H
