#include "scene_curve.h"

#include <cmath>

#include "pq_luminance.h"

namespace velmoraootf {

namespace {

constexpr double kStatisticStep = 0.1;  // cd/m2 per code of average_maxrgb
constexpr double kLowestKnee = 0.1;     // of the way from black to the peak, on the PQ scale
constexpr double kHighestKnee = 0.8;

}  // namespace

WorkingCurve scene_curve(const HDR10PlusParsedMetaData& metadata, double display, double scene) {
  // Knee: the frame's average maxRGB on the PQ scale, as a fraction rho of
  // the way from black to the scene peak, held to [0.1, 0.8] so that there
  // is always a linear segment to show the shadows and room above it to
  // compress the highlights.
  const double scene_code = pq_code(scene);
  const double display_code = pq_code(display);
  const double average_code = pq_code(metadata.average_maxrgb[0] * kStatisticStep);
  double rho = average_code / scene_code;
  if (!(rho > kLowestKnee)) rho = kLowestKnee;
  if (rho > kHighestKnee) rho = kHighestKnee;
  const double source_code = rho * scene_code;

  // Its output: the same fraction of the display's range, pulled back
  // towards the source code by lambda = (1 - rho) * display / scene (on the
  // PQ scale), so that darker knees keep more of their own brightness. The
  // output code stays at most rho * (2 - rho) <= 0.96 of the display's
  // peak code and never above the source code: the knee is never brightened
  // and always leaves the highlights some of the display's range.
  const double relative_code = rho * display_code;
  const double pull = (1.0 - rho) * (display_code / scene_code);
  const double output_code = relative_code + pull * (source_code - relative_code);

  WorkingCurve curve;
  curve.knee_x = static_cast<float>(pq_luminance(source_code) / scene);
  curve.knee_y = static_cast<float>(pq_luminance(output_code) / display);

  // Above the knee: the lowest order whose Bezier segment can leave the
  // knee with the linear segment's slope (n >= sigma, so P1 = sigma / n
  // <= 1), at least 2, at most 16; every later anchor 1, so that the curve
  // rises monotonically and arrives flat at the peak.
  double sigma = 1.0;
  if (curve.knee_x > 0.0 && curve.knee_y < 1.0) {
    sigma = (curve.knee_y / curve.knee_x) * (1.0 - curve.knee_x) / (1.0 - curve.knee_y);
  }
  const double order = std::ceil(sigma);
  curve.order = order < 2.0 ? 2 : (order > kMaxOrder ? kMaxOrder : static_cast<int>(order));
  curve.anchor[0] = slope_continuous_first_anchor(curve.knee_x, curve.knee_y, curve.order);
  for (int k = 2; k < curve.order; ++k) curve.anchor[k - 1] = 1.0;
  return curve;
}

}  // namespace velmoraootf
