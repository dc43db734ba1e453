// The tone curve through 256 fixed samples and linear interpolation.
#include <cstddef>

#include "curve/reference.h"
#include "curve/sample_interval.h"
#include "common/simd.h"
#include "velmora/tone_curve.h"

namespace velmora {
namespace {

// Y[i], the exact curve at X[i], and S[i] = (Y[i+1] - Y[i]) / (X[i+1] - X[i])
// for i < 255, S[255] = S[254]. They live in the call's frame (2 KiB):
// nothing to allocate, so nothing that can fail.
struct Samples {
  float Y[kSamplePositions];
  float S[kSamplePositions];
};

void sample_curve(const TMParams_perCase* params, const HDR10PlusCurveParams* curve,
                  Samples* samples) {
  const float* const X = speedup_sample_positions;
  float* const Y = samples->Y;
  float* const S = samples->S;
  nth_order_tone_mapping_curve(params, kSamplePositions, curve, X, Y);
  size_t i = 0;
  for (; i + simd::kLanes <= kSamplePositions - 1; i += simd::kLanes)
    simd::store(S + i, (simd::load(Y + i + 1) - simd::load(Y + i)) /
                           (simd::load(X + i + 1) - simd::load(X + i)));
  for (; i < kSamplePositions - 1; ++i) S[i] = (Y[i + 1] - Y[i]) / (X[i + 1] - X[i]);
  S[kSamplePositions - 1] = S[kSamplePositions - 2];
}

// The line of interval `interval` at x; x is the input held to at most 1.
inline float interpolate(const Samples& samples, size_t interval, float x) {
  return samples.Y[interval] +
         samples.S[interval] * (x - speedup_sample_positions[interval]);
}

}  // namespace

void reference::speedup_nth_order_tone_mapping_curve(const TMParams_perCase* params,
                                                     unsigned int count,
                                                     const HDR10PlusCurveParams* curve,
                                                     const float* in, float* out) {
  Samples samples;
  sample_curve(params, curve, &samples);
  for (unsigned int k = 0; k < count; ++k) {
    const float x = in[k] < 1.0f ? in[k] : 1.0f;
    out[k] = interpolate(samples, sample_interval_by_bisection(x), x);
  }
}

}  // namespace velmora

void speedup_nth_order_tone_mapping_curve(const TMParams_perCase* params, unsigned int count,
                                          const HDR10PlusCurveParams* curve, const float* in,
                                          float* out) {
  using namespace velmora;
  Samples samples;
  sample_curve(params, curve, &samples);
  for (unsigned int k = 0; k < count; ++k) {
    // Larger inputs and NaN count as 1.
    const float x = in[k] < 1.0f ? in[k] : 1.0f;
    out[k] = interpolate(samples, sample_interval(x), x);
  }
}
