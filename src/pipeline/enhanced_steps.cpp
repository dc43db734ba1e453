#include "pipeline/enhanced_steps.h"

#include "curve/plane_groups.h"
#include "common/simd.h"
#include "pipeline/frame_plan.h"
#include "velmora/luminance_units.h"
#include "velmora/tone_curve.h"

namespace velmora {

namespace {

using simd::F4;
using simd::splat;

constexpr uint32_t kColourPlanes = 3;
constexpr uint32_t kNormalisedLight = 1;
constexpr uint32_t kGamutBt2020ToP3 = QUINTAR_CONV_BT2020_TO_P3D65;
// The band's size is reckoned in 10-bit PQ codes.
constexpr uint32_t kBandCodeScale = 1023;

// The curve's input: maxRGB moved this share of the way to luminance. 0
// is the standard maxRGB (saturated colours darkened most); 1 luminance
// (saturated colours pushed far past the peak, then bleached).
constexpr float kLuminanceShare = 0.5f;

// The highlight band: at most this many 10-bit PQ codes below the
// display's peak hold the light above the normalising peak; the full band
// once that light spans this many codes of its own.
constexpr float kBandCodes = 20.0f;
constexpr float kFullBandSourceCodes = 16.0f;
// The shoulder that makes the band's room: it compresses the curve's
// output from `kept` to 1 into `kept` to the band's foot with slope 1 at
// `kept` and kShoulderGain times steeper compression at the top.
constexpr float kShoulderGain = 3.0f;

// Colours whose largest component passes this level are desaturated
// toward white as they approach the peak, instead of meeting it.
constexpr float kDesaturationStart = 0.9f;

inline F4 larger(F4 a, F4 b) { return a > b ? a : b; }
inline F4 smaller(F4 a, F4 b) { return a < b ? a : b; }

// Linear light (1.0 = 10000 cd/m2) to 10-bit PQ codes and back, through
// the core module.
float pq_code(const FrameModules& modules, float light) {
  float* plane = &light;
  modules.forward_pq(&plane, 1, 1, kNormalisedLight, kBandCodeScale);
  return light;
}
float pq_light(const FrameModules& modules, float code) {
  float* plane = &code;
  modules.linearise(&plane, 1, 1, kBandCodeScale, kNormalisedLight);
  return code;
}

}  // namespace

HighlightShoulder plan_highlight_shoulder(const FrameModules& modules, float display_peak, float peak, float top) {
  HighlightShoulder s{1.0f, 1.0f, 0.0f, 0.0f};
  if (!(top > peak)) return s;
  const float source_codes = pq_code(modules, top) - pq_code(modules, peak);
  const float share = source_codes < kFullBandSourceCodes ? source_codes / kFullBandSourceCodes : 1.0f;
  const float foot = pq_light(modules, pq_code(modules, display_peak) - kBandCodes * share) / display_peak;
  if (!(foot < 1.0f)) return s;
  // kept + (1 - kept) / gain = foot gives the shoulder below slope 1 at
  // kept (and 1 / gain^2 at its top).
  float kept = (kShoulderGain * foot - 1.0f) / (kShoulderGain - 1.0f);
  if (kept < 0.0f) kept = 0.0f;
  s.kept = kept;
  s.peak_level = foot;
  s.shoulder_scale = 1.0f / (1.0f - kept);
  s.band_scale = 1.0f / (top / peak - 1.0f);
  return s;
}

void apply_enhanced_steps(const FrameModules& modules, const TMParams_perCase& params, const HDR10PlusCurveParams& curve,
                          float peak, const HighlightShoulder& shoulder, float** planes, uint32_t count, float* luma,
                          float* curve_scratch) {
  float* const R = planes[0];
  float* const G = planes[1];
  float* const B = planes[2];
  modules.linearise(planes, count, kColourPlanes, kLargestGridCode, kNormalisedLight);
  modules.luminance(planes, count, luma);
  modules.convert_gamut(planes, kGamutBt2020ToP3, count);

  // Relative to the normalising peak, unclipped; the curve's input.
  const float to_peak = 1.0f / peak;
  const F4 scale = splat(to_peak), zero = splat(0.0f), share = splat(kLuminanceShare);
  for_each_plane_group(R, G, B, count, [&](size_t i, size_t n, F4& r, F4& g, F4& b) {
    r = r * scale;
    g = g * scale;
    b = b * scale;
    const F4 y = load_group(luma, i, n) * scale;
    store_group(luma, i, n, y);
    const F4 m = larger(larger(r, g), b);
    const F4 s = m - share * (m - y);
    store_group(curve_scratch, i, n, larger(s, zero));
  });
  // Inputs above 1 count as 1.
  nth_order_tone_mapping_curve(&params, count, &curve, curve_scratch, curve_scratch);

  const float black = params.min_luminance / params.max_luminance;
  const F4 one = splat(1.0f), display_black = splat(black), range_scale = splat(1.0f / (1.0f - black));
  const F4 kept = splat(shoulder.kept), shoulder_scale = splat(shoulder.shoulder_scale);
  const F4 foot_room = splat(shoulder.peak_level - shoulder.kept), gain = splat(kShoulderGain);
  const F4 peak_level = splat(shoulder.peak_level), band_scale = splat(shoulder.band_scale);
  const F4 desaturation = splat(kDesaturationStart), above_start = splat(1.0f / (1.0f - kDesaturationStart));
  const F4 start_room = splat(1.0f - kDesaturationStart);
  for_each_plane_group(R, G, B, count, [&](size_t i, size_t n, F4& r, F4& g, F4& b) {
    const F4 y = load_group(luma, i, n);
    const F4 m = larger(larger(r, g), b);
    const F4 s = larger(m - share * (m - y), zero);
    F4 v = load_group(curve_scratch, i, n);

    // The shoulder: kept + room * gain * u / (1 + (gain - 1) * u) over
    // u = (v - kept) / (1 - kept), slope 1 at kept, the band's foot at 1.
    const F4 u = (v - kept) * shoulder_scale;
    const F4 shouldered = kept + foot_room * gain * u / (one + (gain - one) * u);
    v = v > kept ? shouldered : v;
    // The band: light above the peak, linear from the foot to 1 at the
    // frame's brightest, and 1 beyond.
    const F4 band = peak_level + (one - peak_level) * smaller((s - one) * band_scale, one);
    v = s > one ? band : v;

    // The curve's factor on the whole triple, display black removed as
    // the standard ratio step does.
    const F4 out = larger(v - display_black, zero) * range_scale;
    const F4 factor = s == zero ? zero : out / s;
    r = r * factor;
    g = g * factor;
    b = b * factor;
    const F4 lum = y * factor;

    // Into the display's range at constant luminance: the largest
    // component eased below the peak past the start, the smallest held at
    // 0, by one mix with the grey of the same luminance.
    const F4 top = larger(larger(r, g), b);
    const F4 bottom = smaller(smaller(r, g), b);
    const F4 over = (top - desaturation) * above_start;
    const F4 eased = desaturation + start_room * over / (one + over);
    const F4 to_top = (eased - lum) / (top - lum);
    F4 t = (top > desaturation) & (top > lum) ? to_top : one;
    const F4 to_bottom = lum / (lum - bottom);
    t = bottom < zero ? smaller(t, to_bottom) : t;
    t = larger(t, zero);
    r = lum + t * (r - lum);
    g = lum + t * (g - lum);
    b = lum + t * (b - lum);
    r = smaller(larger(r, zero), one);
    g = smaller(larger(g, zero), one);
    b = smaller(larger(b, zero), one);
  });
}

}  // namespace velmora
