/*
 * Converts part of a row of Y'CbCr samples to interleaved R'G'B' floats, one pixel at a time,
 * clamping each channel to 0..1 before scaling.
 */
#include "render/ycbcr_codes.h"

namespace velmora_cli {

void codes_scalar(const uint16_t* luma, const uint16_t* cb, const uint16_t* cr, const Range& range, int x0, int x1,
                  float* rgb) {
  const float luma_scale = 1.0f / range.luma_span, chroma_scale = 1.0f / range.chroma_span;
  for (int x = x0; x < x1; ++x) {
    const float Cb = (static_cast<float>(cb[x]) - kChromaZero) * chroma_scale;
    const float Cr = (static_cast<float>(cr[x]) - kChromaZero) * chroma_scale;
    const float dr = kCrToR * Cr, dg = -kCbToG * Cb - kCrToG * Cr, db = kCbToB * Cb;
    // Limited-range luma 502 gives (502 - 64) / 876 = 0.5.
    const float Y = (static_cast<float>(luma[x]) - range.luma_offset) * luma_scale;
    // Output starts at rgb[0] for pixel x0, not at the row's start.
    float* out = rgb + 3 * static_cast<size_t>(x - x0);
    out[0] = unit_clamped(Y + dr) * kLargestCode;
    out[1] = unit_clamped(Y + dg) * kLargestCode;
    out[2] = unit_clamped(Y + db) * kLargestCode;
  }
}

}  // namespace velmora_cli
