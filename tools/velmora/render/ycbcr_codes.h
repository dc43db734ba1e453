// A row of 10-bit Y'CbCr samples, chroma at every pixel (upsampled from
// 4:2:0 by the picture source), to R'G'B' on the grid's 12-bit code scale,
// through the BT.2020 non-constant-luminance matrix: a scalar kernel, and
// an AVX2 one with the same operations in the same order.
#ifndef VELMORA_TOOLS_RENDER_YCBCR_CODES_H
#define VELMORA_TOOLS_RENDER_YCBCR_CODES_H

#include <cstddef>
#include <cstdint>

#include "render/lut_lookup.h"

namespace velmora_cli {

// BT.2020 luma weights of red and blue, and what the non-constant-luminance
// matrix derives from them.
constexpr float kKr = 0.2627f, kKb = 0.0593f, kKg = 1.0f - kKr - kKb;
constexpr float kCrToR = 2.0f * (1.0f - kKr);
constexpr float kCbToB = 2.0f * (1.0f - kKb);
constexpr float kCbToG = 2.0f * kKb * (1.0f - kKb) / kKg;
constexpr float kCrToG = 2.0f * kKr * (1.0f - kKr) / kKg;

constexpr float kLargestCode = static_cast<float>(kLargestGridCode);

// 10-bit sample offsets and spans of the two ranges.
struct Range {
  float luma_offset, luma_span, chroma_span;
};
constexpr Range kLimited{64.0f, 876.0f, 896.0f};
constexpr Range kFull{0.0f, 1023.0f, 1023.0f};
constexpr float kChromaZero = 512.0f;

inline float unit_clamped(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// The row's pixels [x0, x1) into `rgb` (three floats each); chroma sample
// x serves pixel x.
void codes_scalar(const uint16_t* luma, const uint16_t* cb, const uint16_t* cr, const Range& range, int x0, int x1,
                  float* rgb);

#if defined(__x86_64__)
// codes_scalar() eight pixels at a time, `count` a multiple of 8; the
// caller checks that the processor has AVX2.
void codes_avx2(const uint16_t* luma, const uint16_t* cb, const uint16_t* cr, const Range& range, int x0, int count,
                float* rgb);
#endif

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_RENDER_YCBCR_CODES_H
