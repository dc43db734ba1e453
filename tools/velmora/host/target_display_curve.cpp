#include "host/target_display_curve.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "host/display.h"
#include "host/frame_modules.h"
#include "host/pq_curve.h"
#include "pipeline/frame_plan.h"
#include "velmora/tone_curve.h"

namespace velmora_cli {

namespace {

// The payload's steps: the knee in 1/4095 of the curve's range, anchors in
// 1/1023.
constexpr double kKneeSteps = 4095.0;
constexpr double kAnchorSteps = 1023.0;
constexpr unsigned kLargestAnchors = 15;
// Where the curves are compared: this many inputs evenly spaced in PQ from
// black to the scene peak (more than a 10-bit signal has over any range).
constexpr unsigned kComparedInputs = 2048;
// The largest difference the payload's curve may have from the module's,
// 10-bit PQ codes, before other knee codes are tried; and how far they go.
constexpr double kCloseEnoughCodes = 1.0;
constexpr struct {
  int x, y;
} kKneeSearch{2, 96};

uint16_t rounded_code(double value, double steps) {
  return static_cast<uint16_t>(std::lround(std::clamp(value, 0.0, 1.0) * steps));
}

double ten_bit_code(double relative, float display_peak) {
  return pq_signal(relative * static_cast<double>(display_peak)) * 1023.0;
}

// A curve as the library evaluates it on one display, at the compared
// inputs.
struct CurveOnDisplay {
  TMParams_perCase params;
  velmora::FramePlan plan;
  std::vector<float> inputs;  // relative to the plan's peak

  CurveOnDisplay(const HDR10PlusParsedMetaData& record, float display_peak)
      : params(host_params(Display{display_peak, 0.0f, 17})),
        plan(velmora::plan_frame(frame_modules(), params, record)) {
    const double top = pq_signal(static_cast<double>(velmora::normalised_to_cd_m2(plan.scene_peak)));
    for (unsigned i = 0; i < kComparedInputs; ++i) {
      const double cd = pq_light(top * i / (kComparedInputs - 1));
      inputs.push_back(static_cast<float>(cd / kPqFullScaleCdM2) * (1.0f / plan.peak));
    }
  }

  // Outputs relative to the display's peak.
  std::vector<float> outputs(const HDR10PlusCurveParams& curve) const {
    std::vector<float> out(inputs.size());
    nth_order_tone_mapping_curve(&params, static_cast<unsigned>(inputs.size()), &curve, inputs.data(), out.data());
    return out;
  }
  std::vector<double> codes(const HDR10PlusCurveParams& curve) const {
    const std::vector<float> out = outputs(curve);
    std::vector<double> c(out.size());
    for (size_t i = 0; i < out.size(); ++i) c[i] = ten_bit_code(static_cast<double>(out[i]), params.max_luminance);
    return c;
  }
  // What the library shows for `record` on this display: the module's
  // curve for it, at the compared inputs.
  std::vector<double> codes_of(const HDR10PlusParsedMetaData& record) const {
    return codes(velmora::plan_frame(frame_modules(), params, record).curve);
  }
};

double largest_difference(const std::vector<double>& a, const std::vector<double>& b) {
  double d = 0;
  for (size_t i = 0; i < a.size(); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
  return d;
}

}  // namespace

TargetCurveFit write_target_curve(HDR10PlusParsedMetaData* record, uint32_t target) {
  record->tone_mapping_flag[0] = 0;
  record->targeted_system_display_maximum_luminance = 0;
  const CurveOnDisplay on(*record, static_cast<float>(target));
  const HDR10PlusCurveParams& c = on.plan.curve;
  const std::vector<double> wanted = on.codes(c);

  // The module's curve rounded to the payload's codes. Where that is not
  // close enough (a knee a few codes from the origin loses its slope to
  // rounding: at code 3.5, one part in seven), the knee codes around it
  // are tried with the same anchors and the closest wins. Each candidate
  // is judged by what the library makes of it.
  HDR10PlusParsedMetaData rounded = *record;
  rounded.targeted_system_display_maximum_luminance = target;
  rounded.tone_mapping_flag[0] = 1;
  rounded.knee_point_x[0] = rounded_code(static_cast<double>(c.knee_point_x), kKneeSteps);
  rounded.knee_point_y[0] = rounded_code(static_cast<double>(c.knee_point_y), kKneeSteps);
  rounded.num_bezier_curve_anchors[0] = std::min<uint8_t>(c.num_bezier_curve_anchors, kLargestAnchors);
  for (unsigned i = 0; i < kLargestAnchors; ++i)
    rounded.bezier_curve_anchors[0][i] =
        i < rounded.num_bezier_curve_anchors[0] ? rounded_code(static_cast<double>(c.bezier_curve_anchors[i]), kAnchorSteps) : 0;
  *record = rounded;
  double best = largest_difference(wanted, on.codes_of(rounded));
  if (best > kCloseEnoughCodes && c.knee_point_x < 1.0f) {
    HDR10PlusParsedMetaData candidate = rounded;
    for (int dx = -kKneeSearch.x; dx <= kKneeSearch.x; ++dx)
      for (int dy = -kKneeSearch.y; dy <= kKneeSearch.y; ++dy) {
        const int kx = rounded.knee_point_x[0] + dx, ky = rounded.knee_point_y[0] + dy;
        if (kx < 1 || kx >= kKneeSteps || ky < 0 || ky > kKneeSteps) continue;
        candidate.knee_point_x[0] = static_cast<uint16_t>(kx);
        candidate.knee_point_y[0] = static_cast<uint16_t>(ky);
        const double d = largest_difference(wanted, on.codes_of(candidate));
        if (d < best) {
          best = d;
          *record = candidate;
        }
      }
  }
  TargetCurveFit fit;
  fit.scene_peak_cd_m2 = static_cast<double>(velmora::normalised_to_cd_m2(on.plan.scene_peak));
  fit.largest_difference_codes = best;
  return fit;
}

}  // namespace velmora_cli
