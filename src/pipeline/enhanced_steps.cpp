#include "pipeline/enhanced_steps.h"

#include <cstring>
#include <limits>

#include "curve/plane_groups.h"
#include "common/simd.h"
#include "pipeline/eighth_roots.h"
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
// The brightest light's estimate is reckoned in 10-bit PQ codes.
constexpr uint32_t kBandCodeScale = 1023;

// BT.2100's BT.2020 to LMS matrix, in 4096ths.
constexpr double kBt2020ToLms[3][3] = {{1688, 2146, 262}, {683, 2951, 462}, {99, 309, 3688}};
constexpr double kLmsScale = 4096.0;

// A frame's unknown brightest light: the distribution's last percent
// continues the slope of the four before it, or lies one stop above the
// scene peak.
constexpr float kLastPercentOfFour = 0.25f;
constexpr float kUnknownTopRatio = 2.0f;

// The knee: the display level (of its peak) where the shoulder takes over
// once the frame's brightest light lies two octaves or more above the
// normalising peak; nearer, the knee rises toward the peak in proportion
// (on the eighth root of the ratio), but never above the level of the
// least share, for light the metadata does not tell of. A lower knee
// gives the highlights more of the display's range and darkens the
// mid-tones below them; measured on the picture fixtures, the highlights'
// local contrast hardly moves with it (their edges against the kept
// shadows carry it), while the top of the range is reached less: 0.75
// keeps the 99.9th percentile of the largest component within 0.95 of the
// peak where the metadata measures the pictures, and two octaves for the
// full shoulder within 0.976 (0.965 at one octave).
constexpr float kKneeLevel = 0.75f;
constexpr float kFullShoulderRatio = 4.0f;
constexpr float kLeastShoulderShare = 0.25f;
// The shoulder reaches the display's peak at the range's end (10000 cd/m2,
// 1 on the eighth root): light above the brightest the metadata tells of
// still rolls off, and a ramp's intensity never falls past the frame's
// brightest (ending the shoulder there, or halfway from there to the
// range's end, left a plateau on which the intensity of colours drifted
// down by a 10-bit code).
constexpr float kEndRoot = 1.0f;
// The knee's slope is read over this relative step of the curve's input.
constexpr float kSlopeStep = 1.0f / 64.0f;
constexpr int kKneeSearchSteps = 24;

// Gamut compression: a colour's distance from the neutral axis toward the
// Display P3 edge at its luminance, d = (Y - smallest) / Y (1 on the edge),
// is kept up to the knee and above it eased into the edge by a cubic
// Hermite segment of slope 1 at the knee and 0 where it reaches the edge,
// at d = knee + slope (1 - knee) (1.16 here): colours in P3 keep nearly
// all their chroma, the ones beyond the reach meet the edge, and none
// meets it with a kink. (A segment that reaches the edge only at infinity
// kept 0.77 of the saturation of ToS-s07's bright colours on a 1000 cd/m2
// display, where this one keeps 0.85.)
constexpr float kGamutKnee = 0.92f;
constexpr float kGamutKneeSlope = 3.0f;
// Mixes that keep at least this share of chroma are made in linear light:
// the hue they turn is too small to see, and the perceptual space's roots
// are the steps' dearest operations.
constexpr float kLinearMixFrom = 0.97f;
// Points the perceptual mix takes a stage at a time.
constexpr size_t kMixBlock = 64;

inline F4 larger(F4 a, F4 b) { return simd::larger(a, b); }
inline F4 smaller(F4 a, F4 b) { return simd::smaller(a, b); }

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

// The eighth root of each lane: three square roots, correctly rounded on
// both architectures.
inline F4 eighth_root(F4 x) { return simd::sqrt(simd::sqrt(simd::sqrt(x))); }
float eighth_root(float x) { return eighth_root(splat(x))[0]; }

float curve_at(const TMParams_perCase& params, const HDR10PlusCurveParams& curve, float input) {
  float out = 0.0f;
  nth_order_tone_mapping_curve(&params, 1, &curve, &input, &out);
  return out;
}

HighlightShoulder plan_shoulder(const TMParams_perCase& params, const HDR10PlusCurveParams& curve, float peak,
                                float top) {
  HighlightShoulder s{};
  s.knee = std::numeric_limits<float>::infinity();
  s.knee_level = 1.0f;
  const float display = cd_m2_to_normalised(params.max_luminance);
  // How far the top lies above the peak, on the eighth root (nearly a
  // logarithm over these ratios).
  float share = (eighth_root(top / peak) - 1.0f) / (eighth_root(kFullShoulderRatio) - 1.0f);
  if (!(share > kLeastShoulderShare)) share = kLeastShoulderShare;
  if (share > 1.0f) share = 1.0f;
  float level = 1.0f - (1.0f - kKneeLevel) * share;
  // A frame whose brightest light lies under the normalising peak: the
  // knee goes down as far under the level where that light shows as that
  // level lies under the peak (no lower than the full shoulder's). Light
  // the metadata does not tell of then has room in proportion: a knee at
  // the top's own level left it the last few codes, where statistics that
  // understate the light put many pixels (ToS-s07's at 100 cd/m2: four
  // times the share at the peak that its own metadata gives). At the peak
  // this is the least share's knee, so the knee moves continuously.
  if (top < peak) {
    const float shown_top = curve_at(params, curve, top / peak);
    const float under = shown_top - (1.0f - shown_top);
    if (under < level) level = under > kKneeLevel ? under : kKneeLevel;
  }
  // The curve's input where it shows `level`: the curve rises from 0 to 1.
  float low = 0.0f, high = 1.0f;
  for (int i = 0; i < kKneeSearchSteps; ++i) {
    const float mid = 0.5f * (low + high);
    if (curve_at(params, curve, mid) < level) low = mid;
    else high = mid;
  }
  const float knee = high, shown = curve_at(params, curve, knee);
  s.peak_root = eighth_root(peak);
  s.display_scale = 1.0f / display;
  s.knee_x = s.peak_root * eighth_root(knee);
  s.knee_y = eighth_root(shown * display);
  s.span = eighth_root(display) - s.knee_y;
  const float end_x = kEndRoot;
  if (!(s.span > 0.0f) || !(end_x > s.knee_x) || !(knee > 0.0f)) return s;
  // The curve's slope on the eighth roots, just below the knee.
  const float below = knee * (1.0f - kSlopeStep);
  const float dx = s.knee_x - s.peak_root * eighth_root(below);
  const float dy = s.knee_y - eighth_root(curve_at(params, curve, below) * display);
  float a = dx > 0.0f ? dy / dx * (end_x - s.knee_x) / s.span : 1.0f;
  if (!(a > 1.0f)) a = 1.0f;
  s.slope = a;
  s.end_scale = 1.0f / (end_x - s.knee_x);
  s.knee = knee;
  s.knee_level = shown;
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

// x^8 of each lane: squares, exact on both architectures.
inline F4 eighth_power(F4 x) {
  const F4 x2 = x * x, x4 = x2 * x2;
  return x4 * x4;
}

// The steps after enhanced_steps_from_p3()'s first: `planes` relative to
// the normalising peak and `signal` their largest components, at least 0.
void enhanced_steps_from_signal(const TMParams_perCase& params, const HDR10PlusCurveParams& curve,
                                const EnhancedPlan& plan, float** planes, uint32_t count, float* signal,
                                float* curve_scratch);

}  // namespace

float estimated_top(const FrameModules& modules, const TrustedStatistics& t) {
  const float peak = maxscl_to_normalised(t.scene_peak);
  if (!t.have_percentile95 || t.percentile95 > t.percentile99 || t.scene_peak != t.percentile99)
    return peak * kUnknownTopRatio < 1.0f ? peak * kUnknownTopRatio : 1.0f;
  const float p99 = pq_code(modules, peak), p95 = pq_code(modules, maxscl_to_normalised(t.percentile95));
  return pq_light(modules, p99 + (p99 - p95) * kLastPercentOfFour);
}

EnhancedPlan plan_enhanced_steps(const FrameModules& modules, const TMParams_perCase& params,
                                 const HDR10PlusCurveParams& curve, float peak, float top) {
  EnhancedPlan p{};
  p.shoulder = plan_shoulder(params, curve, peak, top);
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
  // Point r + N g + N^2 b, red fastest, as the core module lays the lattice:
  // a run of red terms plus one green and one blue term, four lanes at a
  // time and the row's rest one by one, taken relative to the peak and
  // given its largest component as the steps do from Display P3.
  const float scale = 1.0f / peak;
  const F4 zero = splat(0.0f);
  for (uint32_t b = 0; b < n; ++b)
    for (uint32_t g = 0; g < n; ++g) {
      const size_t row = (size_t{b} * n + g) * n;
      F4 green[kColourPlanes], blue[kColourPlanes];
      for (uint32_t k = 0; k < kColourPlanes; ++k) {
        green[k] = splat(terms[1][k][g]);
        blue[k] = splat(terms[2][k][b]);
      }
      uint32_t r = 0;
      for (; r + simd::kLanes <= n; r += simd::kLanes) {
        F4 light[kColourPlanes];
        for (uint32_t k = 0; k < kColourPlanes; ++k) {
          light[k] = ((simd::load(terms[0][k] + r) + green[k]) + blue[k]) * splat(scale);
          simd::store(planes[k] + row + r, light[k]);
        }
        simd::store(signal + row + r, larger(larger(larger(light[0], light[1]), light[2]), zero));
      }
      for (; r < n; ++r) {
        float light[kColourPlanes];
        for (uint32_t k = 0; k < kColourPlanes; ++k) {
          light[k] = ((terms[0][k][r] + terms[1][k][g]) + terms[2][k][b]) * scale;
          planes[k][row + r] = light[k];
        }
        signal[row + r] = larger(larger(larger(splat(light[0]), splat(light[1])), splat(light[2])), zero)[0];
      }
    }
  enhanced_steps_from_signal(params, curve, plan, planes, n * n * n, signal, curve_scratch);
}

void enhanced_steps_from_p3(const TMParams_perCase& params, const HDR10PlusCurveParams& curve, float peak,
                            const EnhancedPlan& plan, float** planes, uint32_t count, float* signal,
                            float* curve_scratch) {
  // Relative to the normalising peak, unclipped; the curve's input is the
  // largest component.
  const F4 scale = splat(1.0f / peak), zero = splat(0.0f);
  for_each_plane_group(planes[0], planes[1], planes[2], count, [&](size_t i, size_t n, F4& r, F4& g, F4& b) {
    r = r * scale;
    g = g * scale;
    b = b * scale;
    store_group(signal, i, n, larger(larger(larger(r, g), b), zero));
  });
  enhanced_steps_from_signal(params, curve, plan, planes, count, signal, curve_scratch);
}

namespace {

void enhanced_steps_from_signal(const TMParams_perCase& params, const HDR10PlusCurveParams& curve,
                                const EnhancedPlan& plan, float** planes, uint32_t count, float* signal,
                                float* curve_scratch) {
  float* const R = planes[0];
  float* const G = planes[1];
  float* const B = planes[2];

  const F4 zero = splat(0.0f), one = splat(1.0f);
  const F4 wr = splat(plan.luminance[0]), wg = splat(plan.luminance[1]), wb = splat(plan.luminance[2]);
  const auto luminance = [&](F4 r, F4 g, F4 b) { return wr * r + wg * g + wb * b; };

  // Inputs above 1 count as 1.
  nth_order_tone_mapping_curve(&params, count, &curve, signal, curve_scratch);

  const HighlightShoulder& sh = plan.shoulder;
  const float black = params.min_luminance / params.max_luminance;
  const F4 display_black = splat(black), range_scale = splat(1.0f / (1.0f - black));
  const F4 knee = splat(sh.knee), peak_root = splat(sh.peak_root), knee_x = splat(sh.knee_x);
  const F4 knee_y = splat(sh.knee_y), span = splat(sh.span), end_scale = splat(sh.end_scale);
  const F4 slope = splat(sh.slope), slope_less_one = splat(sh.slope - 1.0f), display_scale = splat(sh.display_scale);
  const F4 gamut_knee = splat(kGamutKnee), gamut_room = splat(1.0f - kGamutKnee);
  const F4 inside_share = splat(1.0f - kGamutKnee);
  F4 to_lms[3][3], from_lms[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      to_lms[r][c] = splat(plan.to_lms[r][c]);
      from_lms[r][c] = splat(plan.from_lms[r][c]);
    }
  const F4 half = splat(0.5f);

  // The share t of chroma kept: the soft knee's eased distance over the
  // distance, d = (Y - smallest) / Y, for points past the knee.
  const F4 hermite_slope = splat(kGamutKneeSlope), reach = splat(1.0f / (kGamutKneeSlope * (1.0f - kGamutKnee)));
  const F4 two = splat(2.0f), three = splat(3.0f);
  const auto kept_chroma = [&](F4 bottom, F4 lum) {
    const M4 lit = lum > zero;
    const F4 d = lit ? (lum - bottom) / lum : one;
    const F4 z = smaller((d - gamut_knee) * reach, one);
    const F4 z2 = z * z, z3 = z2 * z;
    const F4 h = hermite_slope * (z - two * z2 + z3) + (three * z2 - two * z3);
    const F4 eased = gamut_knee + gamut_room * h;
    return lit ? eased / d : zero;
  };
  const F4 linear_from = splat(kLinearMixFrom);

  // Stage by stage over all points, each stage a short chain, so that the
  // divisions and roots of many groups run side by side.

  // The shoulder, on the eighth roots of light, from the knee up.
  for (size_t i = 0; i < count; i += simd::kLanes) {
    const size_t n = count - i < simd::kLanes ? count - i : simd::kLanes;
    const F4 s = load_group(signal, i, n);
    const M4 shouldered = s >= knee;
    if (!simd::any(shouldered)) continue;
    F4 u = (peak_root * eighth_root(s) - knee_x) * end_scale;
    u = smaller(larger(u, zero), one);
    const F4 y = knee_y + span * (slope * u / (one + slope_less_one * u));
    const F4 shown = smaller(eighth_power(y) * display_scale, one);
    store_group(curve_scratch, i, n, shouldered ? shown : load_group(curve_scratch, i, n));
  }

  // The curve's factor on the whole triple, display black removed as the
  // standard ratio step does.
  for_each_plane_group(R, G, B, count, [&](size_t i, size_t n, F4& r, F4& g, F4& b) {
    const F4 s = load_group(signal, i, n);
    const F4 out = larger(load_group(curve_scratch, i, n) - display_black, zero) * range_scale;
    const F4 factor = s == zero ? zero : out / s;
    r = r * factor;
    g = g * factor;
    b = b * factor;
  });

  // The share of chroma each point past the gamut's knee keeps, in place
  // of the curve's output (read by now).
  for (size_t i = 0; i < count; i += simd::kLanes) {
    const size_t n = count - i < simd::kLanes ? count - i : simd::kLanes;
    const F4 r = load_group(R, i, n), g = load_group(G, i, n), b = load_group(B, i, n);
    const F4 bottom = smaller(smaller(r, g), b);
    const F4 lum = luminance(r, g, b);
    if (simd::any(bottom < inside_share * lum)) store_group(curve_scratch, i, n, kept_chroma(bottom, lum));
  }

  size_t pending = 0;
  for_each_plane_group(R, G, B, count, [&](size_t i, size_t n, F4& r, F4& g, F4& b) {

    // Points past the gamut's knee are brought in. Where little chroma
    // goes, the mix is made here in linear light; the others' indices go
    // to the front of `signal`, which has been read, for the perceptual mix.
    const F4 bottom = smaller(smaller(r, g), b);
    const F4 lum = luminance(r, g, b);
    const M4 outside = bottom < inside_share * lum;
    M4 perceptual = {0, 0, 0, 0};
    if (simd::any(outside)) {
      const F4 t = load_group(curve_scratch, i, n);
      const M4 linear = outside & (t >= linear_from);
      r = linear ? lum + t * (r - lum) : r;
      g = linear ? lum + t * (g - lum) : g;
      b = linear ? lum + t * (b - lum) : b;
      perceptual = outside & ~linear;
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
    // Lanes past the block's points hold 0 and are never written back.
    alignas(16) float br[kMixBlock], bg[kMixBlock], bb[kMixBlock], bt[kMixBlock];
    alignas(16) float q[3][kMixBlock];
    for (size_t j = 0; j < m; ++j) {
      br[j] = R[at[j]];
      bg[j] = G[at[j]];
      bb[j] = B[at[j]];
      bt[j] = curve_scratch[at[j]];
    }
    for (size_t j = m; j < padded; ++j) br[j] = bg[j] = bb[j] = bt[j] = 0.0f;
    for (size_t j = 0; j < padded; j += simd::kLanes) {
      const F4 r = simd::load(br + j), g = simd::load(bg + j), b = simd::load(bb + j);
      for (int c = 0; c < 3; ++c)
        simd::store(q[c] + j, larger(to_lms[c][0] * r + to_lms[c][1] * g + to_lms[c][2] * b, zero));
    }
    for (int c = 0; c < 3; ++c) eighth_roots(q[c], padded);
    for (size_t j = 0; j < padded; j += simd::kLanes) {
      const F4 t = simd::load(bt + j);
      const F4 q0 = simd::load(q[0] + j), q1 = simd::load(q[1] + j), q2 = simd::load(q[2] + j);
      const F4 lightness = half * (q0 + q1);
      const F4 l = eighth_power(lightness + t * (q0 - lightness));
      const F4 mm = eighth_power(lightness + t * (q1 - lightness));
      const F4 sc = eighth_power(lightness + t * (q2 - lightness));
      simd::store(br + j, from_lms[0][0] * l + from_lms[0][1] * mm + from_lms[0][2] * sc);
      simd::store(bg + j, from_lms[1][0] * l + from_lms[1][1] * mm + from_lms[1][2] * sc);
      simd::store(bb + j, from_lms[2][0] * l + from_lms[2][1] * mm + from_lms[2][2] * sc);
    }
    for (size_t j = 0; j < padded; j += simd::kLanes) {
      F4 r = simd::load(br + j), g = simd::load(bg + j), b = simd::load(bb + j);
      // The perceptual path keeps a little more chroma than the linear mix
      // t was found for, and can end just outside the gamut or past the
      // peak: a last linear mix takes the smallest component to 0, and the
      // triple is scaled back under the peak. Both turn its hue far less
      // than clamping would.
      const F4 now_bottom = smaller(smaller(r, g), b);
      const F4 now_lum = luminance(r, g, b);
      const M4 lifted = (now_bottom < zero) & (now_lum > zero);
      if (simd::any(lifted)) {
        const F4 last = lifted ? now_lum / (now_lum - now_bottom) : one;
        r = lifted ? now_lum + last * (r - now_lum) : r;
        g = lifted ? now_lum + last * (g - now_lum) : g;
        b = lifted ? now_lum + last * (b - now_lum) : b;
      }
      const F4 now_top = larger(larger(r, g), b);
      const M4 past = now_top > one;
      if (simd::any(past)) {
        const F4 back = past ? one / now_top : one;
        r = past ? r * back : r;
        g = past ? g * back : g;
        b = past ? b * back : b;
      }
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

}  // namespace

}  // namespace velmora
