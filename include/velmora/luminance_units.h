// Luminance units of the metadata, the host records and the curves, and
// the conversions between them.
//
//   cd/m2        the host's display luminances (TMParams_perCase) and what
//                the OOTF module is given;
//   normalised   linear light with 1.0 = 10000 cd/m2, the top of the PQ
//                range: the LUT's working scale;
//   grid code    the LUT grid's 12-bit PQ codes, 0..kLargestGridCode;
//   maxSCL code  maxscl, average_maxrgb and the distribution percentiles of
//                the decoded record: 0.00001 of the normalised scale per step
//                (0.1 cd/m2), 0..100000 valid.
//
// Each conversion is one single-precision operation, written as the
// library's results were recorded with: a code is multiplied by 0.00001f
// (not divided by 100000, which rounds differently), cd/m2 are divided by
// 10000.
#ifndef VELMORA_LUMINANCE_UNITS_H
#define VELMORA_LUMINANCE_UNITS_H

#include <cstdint>

namespace velmora {

// 1.0 on the normalised scale, in cd/m2.
inline constexpr float kPqPeakCdM2 = 10000.0f;
// The top of the 12-bit PQ code scale of the LUT's grid and input: code k
// stands for the PQ signal k / 4095.
inline constexpr uint32_t kLargestGridCode = 4095;
// 1.0 on the normalised scale, in maxSCL codes.
inline constexpr uint32_t kMaxsclFullScale = 100000;

// maxSCL code (0..131071) to normalised linear light.
inline float maxscl_to_normalised(uint32_t code) {
  return static_cast<float>(code) * 0.00001f;
}

// cd/m2 to normalised linear light.
inline float cd_m2_to_normalised(float cd_m2) { return cd_m2 / kPqPeakCdM2; }

// Normalised linear light to cd/m2.
inline float normalised_to_cd_m2(float normalised) { return normalised * kPqPeakCdM2; }

}  // namespace velmora

#endif  // VELMORA_LUMINANCE_UNITS_H
