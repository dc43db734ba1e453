#include "pipeline/enhanced_steps.h"

#include <cstring>

#include "curve/plane_groups.h"
#include "common/simd.h"
#include "pipeline/frame_plan.h"
#include "velmora/luminance_units.h"
#include "velmora/tone_curve.h"

namespace velmora {

namespace {

using simd::F4;
using simd::M4;
using simd::splat;

constexpr uint32_t kColourPlanes = 3;
constexpr uint32_t kNormalisedLight = 1;
constexpr uint32_t kGamutBt2020ToP3 = QUINTAR_CONV_BT2020_TO_P3D65;
constexpr uint32_t kGamutP3ToBt2020 = QUINTAR_CONV_P3D65_TO_BT2020;
// The band's size is reckoned in 10-bit PQ codes.
constexpr uint32_t kBandCodeScale = 1023;

// BT.2100's BT.2020 to LMS matrix, in 4096ths.
constexpr double kBt2020ToLms[3][3] = {{1688, 2146, 262}, {683, 2951, 462}, {99, 309, 3688}};
constexpr double kLmsScale = 4096.0;

// A frame's unknown brightest light: the distribution's last percent
// continues the slope of the four before it, or lies one stop above the
// scene peak.
constexpr float kLastPercentOfFour = 0.25f;
constexpr float kUnknownTopRatio = 2.0f;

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
// Mixes that keep at least this share of chroma are made in linear light:
// the hue they turn is too small to see, and the perceptual space's roots
// are the steps' dearest operations.
constexpr float kLinearMixFrom = 0.97f;
// The least share of chroma a mix keeps. A colour that would need less to
// fit under the peak at its luminance (a tinted white above the display's
// peak) keeps this much and is scaled down instead: its hue stays, where a
// grey would have none.
constexpr float kLeastChroma = 0.35f;
// Points the perceptual mix takes a stage at a time.
constexpr size_t kMixBlock = 64;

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

HighlightShoulder plan_shoulder(const FrameModules& modules, float display_peak, float peak, float top) {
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

// The inverse of a 3x3 matrix by cofactors, in double.
void invert(const double a[3][3], double out[3][3]) {
  const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                     a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                     a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
      out[r][c] = (a[r1][c1] * a[r2][c2] - a[r1][c2] * a[r2][c1]) / det;
    }
}

// x^8 of each lane: squares, exact on both architectures (the eighth
// root is three square roots, taken below a block at a time).
inline F4 eighth_power(F4 x) {
  const F4 x2 = x * x, x4 = x2 * x2;
  return x4 * x4;
}

}  // namespace

float estimated_top(const FrameModules& modules, const TrustedStatistics& t) {
  const float peak = maxscl_to_normalised(t.scene_peak);
  if (!t.have_percentile95 || t.percentile95 > t.percentile99 || t.scene_peak != t.percentile99)
    return peak * kUnknownTopRatio < 1.0f ? peak * kUnknownTopRatio : 1.0f;
  const float p99 = pq_code(modules, peak), p95 = pq_code(modules, maxscl_to_normalised(t.percentile95));
  return pq_light(modules, p99 + (p99 - p95) * kLastPercentOfFour);
}

EnhancedPlan plan_enhanced_steps(const FrameModules& modules, float display_peak, float peak, float top) {
  EnhancedPlan p{};
  p.shoulder = plan_shoulder(modules, display_peak, peak, top);
  // The P3 primaries in BT.2020, through the core module: element i of
  // the planes is primary i, so r[i], g[i], b[i] are its components.
  float r[3] = {1, 0, 0}, g[3] = {0, 1, 0}, b[3] = {0, 0, 1};
  float* planes[3] = {r, g, b};
  modules.convert_gamut(planes, kGamutP3ToBt2020, 3);
  modules.luminance(planes, 3, p.luminance);
  double p3_to_lms[3][3], lms_to_p3[3][3];
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col)
      p3_to_lms[row][col] = (kBt2020ToLms[row][0] * r[col] + kBt2020ToLms[row][1] * g[col] +
                             kBt2020ToLms[row][2] * b[col]) / kLmsScale;
  invert(p3_to_lms, lms_to_p3);
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) {
      p.to_lms[row][col] = static_cast<float>(p3_to_lms[row][col]);
      p.from_lms[row][col] = static_cast<float>(lms_to_p3[row][col]);
    }
  return p;
}

void apply_enhanced_steps(const FrameModules& modules, const TMParams_perCase& params, const HDR10PlusCurveParams& curve,
                          float peak, const EnhancedPlan& plan, float** planes, uint32_t count, float* signal,
                          float* curve_scratch) {
  modules.linearise(planes, count, kColourPlanes, kLargestGridCode, kNormalisedLight);
  modules.convert_gamut(planes, kGamutBt2020ToP3, count);
  enhanced_steps_from_p3(params, curve, peak, plan, planes, count, signal, curve_scratch);
}

void apply_enhanced_steps_to_lattice(const FrameModules& modules, const TMParams_perCase& params,
                                     const HDR10PlusCurveParams& curve, float peak, const EnhancedPlan& plan,
                                     const unsigned int rows[][kMaxGridSize], uint32_t n, float** planes,
                                     float* signal, float* curve_scratch) {
  // Each channel's codes alone, linearised and taken to Display P3 as a
  // triple with the other two channels at 0: the core module's conversion
  // of a lattice point is the sum of its three channels' terms, added in
  // the module's order (red, green, blue), so the sum is the module's bits.
  float terms[kColourPlanes][kColourPlanes][kMaxGridSize];  // [channel][P3 component][index]
  for (uint32_t c = 0; c < kColourPlanes; ++c) {
    float light[kMaxGridSize];
    for (uint32_t i = 0; i < n; ++i) light[i] = static_cast<float>(rows[c][i]);
    float* one_plane = light;
    modules.linearise(&one_plane, n, 1, kLargestGridCode, kNormalisedLight);
    float* triple[kColourPlanes] = {terms[c][0], terms[c][1], terms[c][2]};
    for (uint32_t k = 0; k < kColourPlanes; ++k)
      for (uint32_t i = 0; i < n; ++i) triple[k][i] = k == c ? light[i] : 0.0f;
    modules.convert_gamut(triple, kGamutBt2020ToP3, n);
  }
  // Point r + N g + N^2 b, red fastest, as the core module lays the lattice.
  for (uint32_t k = 0; k < kColourPlanes; ++k) {
    float* out = planes[k];
    size_t at = 0;
    for (uint32_t b = 0; b < n; ++b)
      for (uint32_t g = 0; g < n; ++g)
        for (uint32_t r = 0; r < n; ++r) out[at++] = (terms[0][k][r] + terms[1][k][g]) + terms[2][k][b];
  }
  enhanced_steps_from_p3(params, curve, peak, plan, planes, n * n * n, signal, curve_scratch);
}

void enhanced_steps_from_p3(const TMParams_perCase& params, const HDR10PlusCurveParams& curve, float peak,
                            const EnhancedPlan& plan, float** planes, uint32_t count, float* signal,
                            float* curve_scratch) {
  float* const R = planes[0];
  float* const G = planes[1];
  float* const B = planes[2];

  const F4 zero = splat(0.0f), one = splat(1.0f), share = splat(kLuminanceShare);
  const F4 wr = splat(plan.luminance[0]), wg = splat(plan.luminance[1]), wb = splat(plan.luminance[2]);
  const auto luminance = [&](F4 r, F4 g, F4 b) { return wr * r + wg * g + wb * b; };
  // The curve's input, from the triple relative to the normalising peak.
  const auto curve_signal = [&](F4 r, F4 g, F4 b) {
    const F4 m = larger(larger(r, g), b);
    return larger(m - share * (m - luminance(r, g, b)), zero);
  };

  // Relative to the normalising peak, unclipped.
  const F4 scale = splat(1.0f / peak);
  for_each_plane_group(R, G, B, count, [&](size_t i, size_t n, F4& r, F4& g, F4& b) {
    r = r * scale;
    g = g * scale;
    b = b * scale;
    store_group(signal, i, n, curve_signal(r, g, b));
  });
  // Inputs above 1 count as 1.
  nth_order_tone_mapping_curve(&params, count, &curve, signal, curve_scratch);

  const HighlightShoulder& sh = plan.shoulder;
  const float black = params.min_luminance / params.max_luminance;
  const F4 display_black = splat(black), range_scale = splat(1.0f / (1.0f - black));
  const F4 kept = splat(sh.kept), shoulder_scale = splat(sh.shoulder_scale);
  const F4 foot_room = splat(sh.peak_level - sh.kept), gain = splat(kShoulderGain);
  const F4 peak_level = splat(sh.peak_level), band_scale = splat(sh.band_scale);
  const F4 desaturation = splat(kDesaturationStart), above_start = splat(1.0f / (1.0f - kDesaturationStart));
  const F4 start_room = splat(1.0f - kDesaturationStart), half = splat(0.5f);
  F4 to_lms[3][3], from_lms[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      to_lms[r][c] = splat(plan.to_lms[r][c]);
      from_lms[r][c] = splat(plan.from_lms[r][c]);
    }

  // The share t of chroma kept: what a mix with the grey of the same
  // luminance in linear light needs to ease the largest component below
  // the peak past the start, and to hold the smallest at 0. Of the two
  // limits the smaller fraction wins, compared without dividing; never
  // less than the least share.
  const F4 least_chroma = splat(kLeastChroma);
  const auto kept_chroma = [&](F4 r, F4 g, F4 b, F4 lum) {
    const F4 top = larger(larger(r, g), b);
    const F4 bottom = smaller(smaller(r, g), b);
    // eased = start + room * over / (1 + over): t = (eased - lum) / (top - lum).
    const F4 over = (top - desaturation) * above_start;
    const M4 eases = (top > desaturation) & (top > lum);
    const F4 top_num = eases ? (desaturation - lum) * (one + over) + start_room * over : one;
    const F4 top_den = eases ? (one + over) * (top - lum) : one;
    const M4 lifts = bottom < zero;
    const F4 bottom_num = lifts ? lum : one, bottom_den = lifts ? lum - bottom : one;
    const M4 top_wins = top_num * bottom_den < bottom_num * top_den;
    return larger(top_wins ? top_num / top_den : bottom_num / bottom_den, least_chroma);
  };
  const F4 linear_from = splat(kLinearMixFrom);

  size_t pending = 0;
  for_each_plane_group(R, G, B, count, [&](size_t i, size_t n, F4& r, F4& g, F4& b) {
    const F4 s = load_group(signal, i, n);
    F4 v = load_group(curve_scratch, i, n);

    // The shoulder: kept + room * gain * u / (1 + (gain - 1) * u) over
    // u = (v - kept) / (1 - kept), slope 1 at kept, the band's foot at 1.
    const M4 shouldered = v > kept;
    if (simd::any(shouldered)) {
      const F4 u = (v - kept) * shoulder_scale;
      v = shouldered ? kept + foot_room * gain * u / (one + (gain - one) * u) : v;
    }
    // The band: light above the peak, linear from the foot to 1 at the
    // frame's brightest, and 1 beyond.
    const M4 in_band = s > one;
    if (simd::any(in_band)) v = in_band ? peak_level + (one - peak_level) * smaller((s - one) * band_scale, one) : v;

    // The curve's factor on the whole triple, display black removed as
    // the standard ratio step does.
    const F4 out = larger(v - display_black, zero) * range_scale;
    const F4 factor = s == zero ? zero : out / s;
    r = r * factor;
    g = g * factor;
    b = b * factor;

    // Points past the desaturation start or below 0 are brought into the
    // display's range. Where little chroma goes, the mix is made here in
    // linear light; the others' indices go to the front of `signal`, whose
    // entries up to this group have been read, for the perceptual mix.
    const F4 top = larger(larger(r, g), b);
    const F4 bottom = smaller(smaller(r, g), b);
    const M4 outside = (top > desaturation) | (bottom < zero);
    M4 perceptual = {0, 0, 0, 0};
    if (simd::any(outside)) {
      const F4 lum = luminance(r, g, b);
      const F4 t = kept_chroma(r, g, b, lum);
      const M4 linear = outside & (t >= linear_from);
      r = linear ? lum + t * (r - lum) : r;
      g = linear ? lum + t * (g - lum) : g;
      b = linear ? lum + t * (b - lum) : b;
      perceptual = outside & ~linear;
      // The perceptual mix takes its t from here; v has been read.
      store_group(curve_scratch, i, n, t);
      for (size_t lane = 0; lane < n; ++lane)
        if (perceptual[lane] != 0) {
          const auto index = static_cast<uint32_t>(i + lane);
          std::memcpy(&signal[pending++], &index, sizeof index);
        }
    }
    // The perceptual mix reads its points as they are.
    r = perceptual ? r : smaller(larger(r, zero), one);
    g = perceptual ? g : smaller(larger(g, zero), one);
    b = perceptual ? b : smaller(larger(b, zero), one);
  });

  // The perceptual mix: t applied in LMS^(1/8), which keeps the hue. The
  // points are taken in blocks, stage by stage over the whole block, so
  // that the chains of roots of many groups run side by side.
  for (size_t k0 = 0; k0 < pending; k0 += kMixBlock) {
    const size_t m = pending - k0 < kMixBlock ? pending - k0 : kMixBlock;
    const size_t padded = (m + simd::kLanes - 1) / simd::kLanes * simd::kLanes;
    uint32_t at[kMixBlock];
    std::memcpy(at, &signal[k0], m * sizeof(uint32_t));
    alignas(16) float br[kMixBlock] = {}, bg[kMixBlock] = {}, bb[kMixBlock] = {}, bt[kMixBlock] = {};
    alignas(16) float q[3][kMixBlock];
    for (size_t j = 0; j < m; ++j) {
      br[j] = R[at[j]];
      bg[j] = G[at[j]];
      bb[j] = B[at[j]];
      bt[j] = curve_scratch[at[j]];
    }
    for (size_t j = 0; j < padded; j += simd::kLanes) {
      const F4 r = simd::load(br + j), g = simd::load(bg + j), b = simd::load(bb + j);
      for (int c = 0; c < 3; ++c)
        simd::store(q[c] + j, larger(to_lms[c][0] * r + to_lms[c][1] * g + to_lms[c][2] * b, zero));
    }
    for (int root = 0; root < 3; ++root)
      for (int c = 0; c < 3; ++c)
        for (size_t j = 0; j < padded; j += simd::kLanes) simd::store(q[c] + j, simd::sqrt(simd::load(q[c] + j)));
    for (size_t j = 0; j < padded; j += simd::kLanes) {
      const F4 t = simd::load(bt + j);
      const F4 q0 = simd::load(q[0] + j), q1 = simd::load(q[1] + j), q2 = simd::load(q[2] + j);
      const F4 lightness = half * (q0 + q1);
      const F4 l = eighth_power(lightness + t * (q0 - lightness));
      const F4 mm = eighth_power(lightness + t * (q1 - lightness));
      const F4 sc = eighth_power(lightness + t * (q2 - lightness));
      F4 r = from_lms[0][0] * l + from_lms[0][1] * mm + from_lms[0][2] * sc;
      F4 g = from_lms[1][0] * l + from_lms[1][1] * mm + from_lms[1][2] * sc;
      F4 b = from_lms[2][0] * l + from_lms[2][1] * mm + from_lms[2][2] * sc;
      // The perceptual path keeps a little more chroma than the linear mix
      // t was found for, and can end just outside the gamut or past the
      // peak: a last linear mix takes the smallest component to 0, and the
      // triple is scaled back under the peak. Both turn its hue far less
      // than clamping would.
      const F4 now_bottom = smaller(smaller(r, g), b);
      const F4 now_lum = luminance(r, g, b);
      const M4 lifted = (now_bottom < zero) & (now_lum > zero);
      const F4 last = lifted ? now_lum / (now_lum - now_bottom) : one;
      r = lifted ? now_lum + last * (r - now_lum) : r;
      g = lifted ? now_lum + last * (g - now_lum) : g;
      b = lifted ? now_lum + last * (b - now_lum) : b;
      const F4 now_top = larger(larger(r, g), b);
      const M4 past = now_top > one;
      const F4 back = past ? one / now_top : one;
      r = past ? r * back : r;
      g = past ? g * back : g;
      b = past ? b * back : b;
      simd::store(br + j, smaller(larger(r, zero), one));
      simd::store(bg + j, smaller(larger(g, zero), one));
      simd::store(bb + j, smaller(larger(b, zero), one));
    }
    for (size_t j = 0; j < m; ++j) {
      R[at[j]] = br[j];
      G[at[j]] = bg[j];
      B[at[j]] = bb[j];
    }
  }
}

}  // namespace velmora
