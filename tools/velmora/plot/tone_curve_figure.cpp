#include "plot/tone_curve_figure.h"

#include "host/display.h"
#include "host/frame_modules.h"
#include "host/lut_generation.h"
#include "host/pq_curve.h"
#include "velmora/tone_curve.h"

namespace velmora_cli {

namespace {

// Samples of each curve, evenly spread over the PQ signal.
constexpr unsigned kCurveSamples = 2048;

// The curve's input and the scene peak are linear light with 1.0 at the PQ top.
double cd_m2_of_linear(double linear) { return linear * kPqFullScaleCdM2; }

// The enhanced picture's output for grey source light `linear` (1.0 =
// 10000 cd/m2) on the display of `params`, relative to its peak and with
// its black added back: the curve with the highlights' shoulder,
// through the per-point steps themselves.
std::vector<float> enhanced_grey_levels(const TMParams_perCase& params, const velmora::FramePlan& plan,
                                        const std::vector<float>& linear) {
  const size_t n = linear.size();
  std::vector<float> codes(n);
  for (size_t i = 0; i < n; ++i) codes[i] = static_cast<float>(i) * (velmora::kLargestGridCode / float(n - 1));
  std::vector<float> r = codes, g = codes, b = codes, scratch(2 * n);
  float* planes[3] = {r.data(), g.data(), b.data()};
  velmora::apply_frame_steps(frame_modules(), params, plan, planes, static_cast<uint32_t>(n), scratch.data(),
                             scratch.data() + n);
  const float black = params.min_luminance / params.max_luminance;
  for (size_t i = 0; i < n; ++i) r[i] = black + (1.0f - black) * r[i];
  return r;
}

}  // namespace

ToneCurveFigure tone_curve_figure(const HDR10PlusParsedMetaData& record, const std::vector<float>& peaks, float black,
                                  velmora::PictureMode mode) {
  std::vector<float> linear(kCurveSamples);
  for (unsigned i = 0; i < kCurveSamples; ++i)
    linear[i] = static_cast<float>(pq_light(i / double(kCurveSamples - 1)) / kPqFullScaleCdM2);
  ToneCurveFigure figure;
  for (float peak : peaks) {
    // The entry's plan for this display: its curve and normalising peak.
    const TMParams_perCase params = host_params(Display{peak, black, 17});
    const velmora::FramePlan plan = velmora::plan_frame(frame_modules(), params, record, mode);
    figure.scene_peak = cd_m2_of_linear(plan.scene_peak);
    std::vector<float> in(kCurveSamples), out(kCurveSamples);
    if (mode == velmora::PictureMode::enhanced) {
      out = enhanced_grey_levels(params, plan, linear);
    } else {
      for (unsigned i = 0; i < kCurveSamples; ++i) in[i] = linear[i] * (1.0f / plan.peak);  // as the entry normalises
      nth_order_tone_mapping_curve(&params, kCurveSamples, &plan.curve, in.data(), out.data());
    }
    ToneCurveSeries s;
    s.display_peak = peak;
    for (unsigned i = 0; i < kCurveSamples; ++i)
      s.points.push_back({cd_m2_of_linear(linear[i]), static_cast<double>(out[i]) * peak});
    s.knee_in = cd_m2_of_linear(static_cast<double>(plan.curve.knee_point_x) * plan.peak);
    s.knee_out = static_cast<double>(plan.curve.knee_point_y) * peak;
    figure.curves.push_back(std::move(s));
  }
  return figure;
}

}  // namespace velmora_cli
