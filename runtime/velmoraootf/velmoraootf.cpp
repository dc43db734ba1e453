#include "velmora/velmoraootf.h"

#include <cmath>

namespace {

constexpr int32_t kInvalidArgument = -22;
constexpr int kMaxAnchors = 15;

bool positive_finite(float v) { return std::isfinite(v) && v > 0.0f; }

float clamp_unit(float v) {
  if (!(v > 0.0f)) return 0.0f;
  return v < 1.0f ? v : 1.0f;
}

void set_identity(HDR10PlusCurveParams* curve) {
  // Knee at the origin, no inner anchors: B(t) = t and t = x, so every
  // input above 0 maps to itself.
  curve->knee_point_x = 0.0f;
  curve->knee_point_y = 0.0f;
  curve->num_bezier_curve_anchors = 0;
}

// The first anchor that makes the Bezier segment of order n leave the knee
// with the slope of the linear segment below it, held to [0, 1].
float slope_continuous_first_anchor(float kx, float ky, int n) {
  if (kx <= 0.0f || ky >= 1.0f) return 1.0f / static_cast<float>(n);
  const float sigma = (ky / kx) * (1.0f - kx) / (1.0f - ky);
  const float p1 = sigma / static_cast<float>(n);
  return p1 < 1.0f ? p1 : 1.0f;
}

}  // namespace

extern "C" int32_t get_adjusted_curve_params(const HDR10PlusParsedMetaData* metadata,
                                             HDR10PlusCurveParams* curve, float display_peak,
                                             float scene_peak) {
  for (float& anchor : curve->bezier_curve_anchors) anchor = 0.0f;
  if (!positive_finite(display_peak) || !positive_finite(scene_peak) ||
      display_peak >= scene_peak) {
    set_identity(curve);
    return 0;
  }
  if (metadata->tone_mapping_flag[0] == 1) {
    curve->knee_point_x = clamp_unit(static_cast<float>(metadata->knee_point_x[0]) / 4095.0f);
    curve->knee_point_y = clamp_unit(static_cast<float>(metadata->knee_point_y[0]) / 4095.0f);
    int count = metadata->num_bezier_curve_anchors[0];
    if (count > kMaxAnchors) count = kMaxAnchors;
    curve->num_bezier_curve_anchors = static_cast<uint8_t>(count);
    // Anchors that fall would make the curve fall: hold each at least at the
    // one before it.
    float previous = 0.0f;
    for (int i = 0; i < count; ++i) {
      float anchor = clamp_unit(static_cast<float>(metadata->bezier_curve_anchors[0][i]) / 1023.0f);
      if (anchor < previous) anchor = previous;
      curve->bezier_curve_anchors[i] = anchor;
      previous = anchor;
    }
    return 0;
  }
  // No curve in the metadata: the scene's half-peak maps to the display
  // unchanged (slope S/D below the knee); above it a Bezier segment of the
  // order that can leave the knee with that same slope, flat at the peak.
  const float kx = 0.5f * (display_peak / scene_peak);
  const float ky = 0.5f;
  const float sigma = (ky / kx) * (1.0f - kx) / (1.0f - ky);
  int order = static_cast<int>(std::ceil(sigma));
  if (order < 2) order = 2;
  if (order > kMaxAnchors + 1) order = kMaxAnchors + 1;
  curve->knee_point_x = kx;
  curve->knee_point_y = ky;
  curve->num_bezier_curve_anchors = static_cast<uint8_t>(order - 1);
  curve->bezier_curve_anchors[0] = slope_continuous_first_anchor(kx, ky, order);
  for (int i = 1; i < order - 1; ++i) curve->bezier_curve_anchors[i] = 1.0f;
  return 0;
}

extern "C" int32_t get_version_ootf(int32_t* major, int32_t* minor) {
  if (major == nullptr || minor == nullptr) return kInvalidArgument;
  *major = VELMORAOOTF_VERSION_MAJOR;
  *minor = VELMORAOOTF_VERSION_MINOR;
  return 0;
}
