#include "working_curve.h"

#include <cstdint>
#include <initializer_list>

namespace velmoraootf {

namespace {

float unit_float(double v) {
  if (!(v > 0.0)) return 0.0f;
  return v < 1.0 ? static_cast<float>(v) : 1.0f;
}

// The library maps input 1 to t = (1 - kx) * (1 / (1 - kx)) in single
// precision, which for about one knee in six rounds to just below 1, and
// then the curve ends a hair under the display's peak. Such a knee is moved
// to the nearest knee whose top lands on t = 1 exactly: 1 - kx, as the
// library computes it, is a whole number of steps of 2^-24, and over all of
// them the nearest good span is at most 1056 steps away (6.3e-5, about a
// quarter of a 12-bit knee code, and never more than 0.04 % of kx).
bool reaches_the_top(float kx) {
  const float span = 1.0f - kx;
  return span * (1.0f / span) == 1.0f;
}

float knee_reaching_the_top(float kx) {
  if (!(kx > 0.0f) || !(kx < 1.0f) || reaches_the_top(kx)) return kx;
  constexpr int32_t kSpanSteps = 1 << 24;
  constexpr float kStep = 1.0f / kSpanSteps;
  constexpr int32_t kMaxDistance = 4096;
  const auto span_steps = static_cast<int32_t>((1.0f - kx) / kStep);  // exact
  for (int32_t distance = 1; distance <= kMaxDistance; ++distance) {
    // A wider span (a lower knee) first.
    for (const int32_t steps : {span_steps + distance, span_steps - distance}) {
      if (steps < 1 || steps > kSpanSteps) continue;
      const float candidate = 1.0f - static_cast<float>(steps) * kStep;  // exact
      if (reaches_the_top(candidate)) return candidate;
    }
  }
  return kx;
}

}  // namespace

WorkingCurve identity_curve() { return WorkingCurve{}; }

double slope_continuous_first_anchor(double kx, double ky, int order) {
  const double n = order;
  if (!(kx > 0.0) || !(ky < 1.0)) return 1.0 / n;
  const double sigma = (ky / kx) * (1.0 - kx) / (1.0 - ky);
  const double p1 = sigma / n;
  return p1 < 1.0 ? p1 : 1.0;
}

void write_curve(const WorkingCurve& curve, HDR10PlusCurveParams* record) {
  int order = curve.order;
  if (order < 1) order = 1;
  if (order > kMaxOrder) order = kMaxOrder;
  record->knee_point_x = knee_reaching_the_top(unit_float(curve.knee_x));
  record->knee_point_y = unit_float(curve.knee_y);
  record->num_bezier_curve_anchors = static_cast<uint8_t>(order - 1);
  for (uint8_t& byte : record->reserved) byte = 0;
  float previous = 0.0f;
  for (int i = 0; i < kMaxOrder - 1; ++i) {
    float anchor = 0.0f;
    if (i < order - 1) {
      anchor = unit_float(curve.anchor[i]);
      if (anchor < previous) anchor = previous;
      previous = anchor;
    }
    record->bezier_curve_anchors[i] = anchor;
  }
}

}  // namespace velmoraootf
