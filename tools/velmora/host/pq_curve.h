// SMPTE ST 2084 (PQ) in double precision, for the tool's own colour
// arithmetic (the library's steps use the core module's).
#ifndef VELMORA_TOOLS_HOST_PQ_CURVE_H
#define VELMORA_TOOLS_HOST_PQ_CURVE_H

#include <cmath>
#include "velmora/luminance_units.h"

namespace velmora_cli {

constexpr double kPqFullScaleCdM2 = velmora::kPqPeakCdM2;

namespace pq {
constexpr double m1 = 2610.0 / 16384.0, m2 = 2523.0 / 4096.0 * 128.0;
constexpr double c1 = 3424.0 / 4096.0, c2 = 2413.0 / 4096.0 * 32.0, c3 = 2392.0 / 4096.0 * 32.0;
}  // namespace pq

// Absolute light, cd/m2 (0 to 10000), to the PQ signal, 0 to 1.
inline double pq_signal(double cd_m2) {
  using namespace pq;
  const double y = std::pow(std::fmin(std::fmax(cd_m2 / kPqFullScaleCdM2, 0.0), 1.0), m1);
  return std::pow((c1 + c2 * y) / (1.0 + c3 * y), m2);
}

// The PQ signal, 0 to 1, to absolute light, cd/m2.
inline double pq_light(double signal) {
  using namespace pq;
  const double e = std::pow(std::fmin(std::fmax(signal, 0.0), 1.0), 1.0 / m2);
  return kPqFullScaleCdM2 * std::pow(std::fmax(e - c1, 0.0) / (c2 - c3 * e), 1.0 / m1);
}

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_HOST_PQ_CURVE_H
