// SMPTE ST 2084 (PQ) transfer functions in double precision on normalised
// scales: code in [0, 1] (code value / max code), linear light in [0, 1]
// with 1.0 = 10000 cd/m2. Built on fixed_math only, so both modules get the
// same bits on every architecture.
#ifndef VELMORA_RUNTIME_COMMON_PQ_TRANSFER_H
#define VELMORA_RUNTIME_COMMON_PQ_TRANSFER_H

#include "common/fixed_math.h"

namespace pq_transfer {

namespace detail {
constexpr double kM1 = 2610.0 / 16384.0;
constexpr double kM2 = 2523.0 / 4096.0 * 128.0;
constexpr double kC1 = 3424.0 / 4096.0;
constexpr double kC2 = 2413.0 / 4096.0 * 32.0;
constexpr double kC3 = 2392.0 / 4096.0 * 32.0;

// NaN and values below 0 become 0; values above 1 become 1.
inline double clamp_unit(double v) {
  if (!(v > 0.0)) return 0.0;
  return v < 1.0 ? v : 1.0;
}
}  // namespace detail

// EOTF: normalised code to normalised linear light. Input clamped to [0, 1];
// codes at or below the curve's foot give exactly 0.
inline double pq_eotf(double code) {
  using namespace detail;
  const double e = fixed_math::fixed_pow(clamp_unit(code), 1.0 / kM2);
  const double numerator = e - kC1 > 0.0 ? e - kC1 : 0.0;
  return fixed_math::fixed_pow(numerator / (kC2 - kC3 * e), 1.0 / kM1);
}

// Inverse EOTF: normalised linear light to normalised code. Input clamped to
// [0, 1]; 0 gives the foot, about 7.3e-7.
inline double pq_inverse_eotf(double linear) {
  using namespace detail;
  const double y = fixed_math::fixed_pow(clamp_unit(linear), kM1);
  return fixed_math::fixed_pow((kC1 + kC2 * y) / (1.0 + kC3 * y), kM2);
}

}  // namespace pq_transfer

#endif  // VELMORA_RUNTIME_COMMON_PQ_TRANSFER_H
