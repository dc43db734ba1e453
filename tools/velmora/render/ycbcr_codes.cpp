#include "render/ycbcr_codes.h"

#include <algorithm>

namespace velmora_cli {

// The row's pixels [x0, x1), one chroma sample's share of R', G' and B'
// taken once for the two pixels that use it.
void codes_scalar(const uint16_t* luma, const uint16_t* cb, const uint16_t* cr, const Range& range, int x0, int x1,
                  float* rgb) {
  const float luma_scale = 1.0f / range.luma_span, chroma_scale = 1.0f / range.chroma_span;
  for (int x = x0; x < x1;) {
    const int j = x / 2;
    const float Cb = (static_cast<float>(cb[j]) - kChromaZero) * chroma_scale;
    const float Cr = (static_cast<float>(cr[j]) - kChromaZero) * chroma_scale;
    const float dr = kCrToR * Cr, dg = -kCbToG * Cb - kCrToG * Cr, db = kCbToB * Cb;
    const int end = std::min(2 * j + 2, x1);
    for (; x < end; ++x) {
      const float Y = (static_cast<float>(luma[x]) - range.luma_offset) * luma_scale;
      float* out = rgb + 3 * static_cast<size_t>(x - x0);
      out[0] = unit_clamped(Y + dr) * kLargestCode;
      out[1] = unit_clamped(Y + dg) * kLargestCode;
      out[2] = unit_clamped(Y + db) * kLargestCode;
    }
  }
}

}  // namespace velmora_cli
