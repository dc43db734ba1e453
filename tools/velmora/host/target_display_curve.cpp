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
};

double largest_difference(const std::vector<double>& a, const std::vector<double>& b) {
  double d = 0;
  for (size_t i = 0; i < a.size(); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
  return d;
}

// The payload's curve: knee and anchor codes.
struct CurveCodes {
  uint16_t knee_x = 0, knee_y = 0;
  std::vector<uint16_t> anchors;
};

HDR10PlusCurveParams params_of(const CurveCodes& codes) {
  HDR10PlusCurveParams p{};
  p.knee_point_x = static_cast<float>(codes.knee_x / kKneeSteps);
  p.knee_point_y = static_cast<float>(codes.knee_y / kKneeSteps);
  p.num_bezier_curve_anchors = static_cast<uint8_t>(codes.anchors.size());
  for (size_t i = 0; i < codes.anchors.size(); ++i)
    p.bezier_curve_anchors[i] = static_cast<float>(codes.anchors[i] / kAnchorSteps);
  return p;
}

}  // namespace

TargetCurveFit write_target_curve(HDR10PlusParsedMetaData* record, uint32_t target) {
  record->tone_mapping_flag[0] = 0;
  record->targeted_system_display_maximum_luminance = 0;
  const float peak = static_cast<float>(target);
  const CurveOnDisplay on(*record, peak);
  const HDR10PlusCurveParams& c = on.plan.curve;
  const std::vector<float> wanted = on.outputs(c);
  const std::vector<double> wanted_codes = on.codes(c);

  // The module's curve rounded. Where that is not close enough (a knee a
  // few codes from the origin loses its slope to rounding: at code 3.5, one
  // part in seven), the knee codes around it are tried with the same
  // anchors and the closest wins.
  CurveCodes best;
  best.knee_x = rounded_code(static_cast<double>(c.knee_point_x), kKneeSteps);
  best.knee_y = rounded_code(static_cast<double>(c.knee_point_y), kKneeSteps);
  for (unsigned i = 0; i < std::min<unsigned>(c.num_bezier_curve_anchors, kLargestAnchors); ++i)
    best.anchors.push_back(rounded_code(static_cast<double>(c.bezier_curve_anchors[i]), kAnchorSteps));
  double best_difference = largest_difference(wanted_codes, on.codes(params_of(best)));
  if (best_difference > kCloseEnoughCodes && c.knee_point_x < 1.0f) {
    const CurveCodes rounded = best;
    for (int dx = -kKneeSearch.x; dx <= kKneeSearch.x; ++dx)
      for (int dy = -kKneeSearch.y; dy <= kKneeSearch.y; ++dy) {
        CurveCodes candidate = rounded;
        const int kx = rounded.knee_x + dx, ky = rounded.knee_y + dy;
        if (kx < 1 || kx > 4094 || ky < 0 || ky > 4095) continue;
        candidate.knee_x = static_cast<uint16_t>(kx);
        candidate.knee_y = static_cast<uint16_t>(ky);
        const double d = largest_difference(wanted_codes, on.codes(params_of(candidate)));
        if (d < best_difference) {
          best_difference = d;
          best = candidate;
        }
      }
  }

  record->targeted_system_display_maximum_luminance = target;
  record->tone_mapping_flag[0] = 1;
  record->knee_point_x[0] = best.knee_x;
  record->knee_point_y[0] = best.knee_y;
  record->num_bezier_curve_anchors[0] = static_cast<uint8_t>(best.anchors.size());
  for (unsigned i = 0; i < kLargestAnchors; ++i)
    record->bezier_curve_anchors[0][i] = i < best.anchors.size() ? best.anchors[i] : 0;

  // What the library makes of the record on the target display.
  const CurveOnDisplay written(*record, peak);
  TargetCurveFit fit;
  fit.scene_peak_cd_m2 = static_cast<double>(velmora::normalised_to_cd_m2(on.plan.scene_peak));
  fit.largest_difference_codes = largest_difference(wanted_codes, written.codes(written.plan.curve));
  return fit;
}

}  // namespace velmora_cli
