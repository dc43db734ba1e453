// maxRGB of every LUT element, the tone curve's input.
#include "common/array_overlap.h"
#include "curve/plane_groups.h"
#include "curve/reference.h"
#include "common/simd.h"
#include "velmora/lut_steps.h"

namespace velmora {
namespace {

// Strict comparisons: of two equal values, or with a NaN, the second is
// taken, so a NaN in B always wins and one in R or G never does.
template <typename T>
inline T max_rgb_of(T r, T g, T b) {
  const T m = r > g ? r : g;
  return m > b ? m : b;
}

}  // namespace

void reference::adaptive_luminance_mix(unsigned int count, float** planes, float* /*aux*/,
                                       float* max_rgb) {
  const float* const R = planes[0];
  const float* const G = planes[1];
  const float* const B = planes[2];
  for (unsigned int i = 0; i < count; ++i) max_rgb[i] = max_rgb_of(R[i], G[i], B[i]);
}

}  // namespace velmora

void adaptive_luminance_mix(unsigned int count, float** planes, float* aux, float* max_rgb) {
  using namespace velmora;
  const float* const R = planes[0];
  const float* const G = planes[1];
  const float* const B = planes[2];
  if (!written_arrays_disjoint({max_rgb}, {R, G, B}, count)) {
    reference::adaptive_luminance_mix(count, planes, aux, max_rgb);
    return;
  }
  for (size_t i = 0; i < count; i += simd::kLanes) {
    const size_t n = count - i < simd::kLanes ? count - i : simd::kLanes;
    store_group(max_rgb, i, n,
                max_rgb_of(load_group(R, i, n), load_group(G, i, n), load_group(B, i, n)));
  }
}
