// Per-element steps over the LUT planes: the tone-curve ratio and the
// clipping functions. Each has an element-by-element definition (in
// velmora::reference) and a four-lane path, taken when no plane that is
// written shares memory with another array of the call.
#include "velmora/lut_steps.h"

#include "common/array_overlap.h"
#include "curve/plane_groups.h"
#include "curve/reference.h"
#include "common/simd.h"

namespace velmora {
namespace {

using simd::F4;
using simd::M4;
using simd::splat;

// The ratio step's two per-call values: the display black r and the scale
// 1 / (1 - r) that stretches [r, 1] back onto [0, 1].
struct RatioScale {
  float black;
  float range_scale;
};
RatioScale ratio_scale(const TMParams_perCase* params) {
  const float black = params->min_luminance / params->max_luminance;
  return {black, 1.0f / (1.0f - black)};
}

// The largest component, where of two equal values (or a NaN) the second
// is taken: a NaN in B always wins and one in R or G never does.
inline float larger(float a, float b) { return a > b ? a : b; }
inline F4 larger(F4 a, F4 b) { return a > b ? a : b; }

inline F4 clear_negative(F4 v) { return v < splat(0.0f) ? splat(0.0f) : v; }

}  // namespace

namespace reference {

void apply_tone_mapping_output_input_ratio(const TMParams_perCase* params, unsigned int count,
                                           const float* in, const float* out, float** planes) {
  const RatioScale k = ratio_scale(params);
  float* const R = planes[0];
  float* const G = planes[1];
  float* const B = planes[2];
  for (unsigned int i = 0; i < count; ++i) {
    float d = out[i] - k.black;
    if (d < 0.0f) d = 0.0f;
    // A black input (the LUT's origin) would divide 0 by 0; its factor is
    // 0, which keeps the point black.
    const float factor = in[i] == 0.0f ? 0.0f : (k.range_scale * d) / in[i];
    R[i] = R[i] * factor;
    G[i] = G[i] * factor;
    B[i] = B[i] * factor;
  }
}

void hard_clip_smart(float** planes, float clip_level, unsigned int count) {
  float* const R = planes[0];
  float* const G = planes[1];
  float* const B = planes[2];
  for (unsigned int i = 0; i < count; ++i) {
    const float m = larger(larger(R[i], G[i]), B[i]);
    if (m > clip_level && m != 0.0f) {
      const float factor = clip_level / m;
      R[i] = R[i] * factor;
      G[i] = G[i] * factor;
      B[i] = B[i] * factor;
    }
    if (R[i] < 0.0f) R[i] = 0.0f;
    if (G[i] < 0.0f) G[i] = 0.0f;
    if (B[i] < 0.0f) B[i] = 0.0f;
  }
}

void hard_clip_dumb(float** planes, float clip_level, unsigned int count) {
  float* const R = planes[0];
  float* const G = planes[1];
  float* const B = planes[2];
  for (unsigned int i = 0; i < count; ++i) {
    if (R[i] > clip_level) R[i] = clip_level;
    if (G[i] > clip_level) G[i] = clip_level;
    if (B[i] > clip_level) B[i] = clip_level;
    if (R[i] < 0.0f) R[i] = 0.0f;
    if (G[i] < 0.0f) G[i] = 0.0f;
    if (B[i] < 0.0f) B[i] = 0.0f;
  }
}

void rgb_scale_with_clipping(float** planes, float scale, unsigned int count) {
  float* const R = planes[0];
  float* const G = planes[1];
  float* const B = planes[2];
  for (unsigned int i = 0; i < count; ++i) {
    R[i] = R[i] * scale;
    G[i] = G[i] * scale;
    B[i] = B[i] * scale;
    if (R[i] < 0.0f) R[i] = 0.0f;
    if (G[i] < 0.0f) G[i] = 0.0f;
    if (B[i] < 0.0f) B[i] = 0.0f;
    if (R[i] > 1.0f) R[i] = 1.0f;
    if (G[i] > 1.0f) G[i] = 1.0f;
    if (B[i] > 1.0f) B[i] = 1.0f;
  }
}

}  // namespace reference
}  // namespace velmora

// The plane pointers are read once, on entry: the planes hold floats and
// no write to them can legitimately change the LutPlanes record.

void apply_tone_mapping_output_input_ratio(const TMParams_perCase* params, unsigned int count,
                                           const float* in, const float* out, float** planes) {
  using namespace velmora;
  float* const R = planes[0];
  float* const G = planes[1];
  float* const B = planes[2];
  if (!written_arrays_disjoint({R, G, B}, {in, out}, count)) {
    reference::apply_tone_mapping_output_input_ratio(params, count, in, out, planes);
    return;
  }
  const RatioScale k = ratio_scale(params);
  const F4 black = splat(k.black), range_scale = splat(k.range_scale), zero = splat(0.0f);
  for_each_plane_group(R, G, B, count, [&](size_t i, size_t n, F4& r, F4& g, F4& b) {
    const F4 x = load_group(in, i, n);
    F4 d = load_group(out, i, n) - black;
    d = d < zero ? zero : d;
    const F4 factor = x == zero ? zero : (range_scale * d) / x;
    r = r * factor;
    g = g * factor;
    b = b * factor;
  });
}

void hard_clip_smart(float** planes, float clip_level, unsigned int count) {
  using namespace velmora;
  float* const R = planes[0];
  float* const G = planes[1];
  float* const B = planes[2];
  if (!written_arrays_disjoint({R, G, B}, {}, count)) {
    reference::hard_clip_smart(planes, clip_level, count);
    return;
  }
  const F4 level = splat(clip_level), zero = splat(0.0f);
  for_each_plane_group(R, G, B, count, [&](size_t, size_t, F4& r, F4& g, F4& b) {
    const F4 m = larger(larger(r, g), b);
    const M4 scaled = (m > level) & (m != zero);
    // Lanes that are not scaled divide too, but keep their old values.
    const F4 factor = level / m;
    r = scaled ? r * factor : r;
    g = scaled ? g * factor : g;
    b = scaled ? b * factor : b;
    r = clear_negative(r);
    g = clear_negative(g);
    b = clear_negative(b);
  });
}

void hard_clip_dumb(float** planes, float clip_level, unsigned int count) {
  using namespace velmora;
  float* const R = planes[0];
  float* const G = planes[1];
  float* const B = planes[2];
  if (!written_arrays_disjoint({R, G, B}, {}, count)) {
    reference::hard_clip_dumb(planes, clip_level, count);
    return;
  }
  const F4 level = splat(clip_level);
  for_each_plane_group(R, G, B, count, [&](size_t, size_t, F4& r, F4& g, F4& b) {
    r = clear_negative(r > level ? level : r);
    g = clear_negative(g > level ? level : g);
    b = clear_negative(b > level ? level : b);
  });
}

void rgb_scale_with_clipping(float** planes, float scale, unsigned int count) {
  using namespace velmora;
  float* const R = planes[0];
  float* const G = planes[1];
  float* const B = planes[2];
  if (!written_arrays_disjoint({R, G, B}, {}, count)) {
    reference::rgb_scale_with_clipping(planes, scale, count);
    return;
  }
  const F4 factor = splat(scale), one = splat(1.0f);
  auto clip = [&](F4 v) {
    v = clear_negative(v * factor);
    return v > one ? one : v;
  };
  for_each_plane_group(R, G, B, count, [&](size_t, size_t, F4& r, F4& g, F4& b) {
    r = clip(r);
    g = clip(g);
    b = clip(b);
  });
}
