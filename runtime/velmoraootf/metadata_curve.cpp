#include "metadata_curve.h"

#include "fixed_math.h"

namespace velmoraootf {

namespace {

constexpr double kKneeCodeMax = 4095.0;
constexpr double kAnchorCodeMax = 1023.0;
constexpr double kTransitionExponent = 1.4;

double code_fraction(unsigned code, double code_max) {
  const double c = code;
  return (c < code_max ? c : code_max) / code_max;
}

// Dimmer display, u = display / target in (0, 1]. The knee slides towards
// the origin along its own line (its slope kept), every anchor from P2 on
// moves towards 1 and P1 towards the anchor that continues the knee's slope:
// the highlights are compressed harder and the mid-tones lifted as the
// display dims. At u = 1 every value is the curve's own, to the bit.
//
// A knee at the end of the input range leaves no Bezier segment: the curve
// is the gain knee_y, and that gain rises towards 1 instead, so that the
// curve stays continuous in u up to u = 1 also at input 1.
WorkingCurve compressed_for_dimmer_display(const WorkingCurve& curve, double u) {
  WorkingCurve out = curve;
  if (curve.knee_x >= 1.0) {
    out.knee_y = u * curve.knee_y + (1.0 - u);
    return out;
  }
  out.knee_x = u * curve.knee_x;
  out.knee_y = u * curve.knee_y;
  for (int k = 2; k < curve.order; ++k) {
    out.anchor[k - 1] = u * curve.anchor[k - 1] + (1.0 - u);
  }
  if (curve.order >= 2) {
    const double continuous = slope_continuous_first_anchor(out.knee_x, out.knee_y, curve.order);
    out.anchor[0] = u * curve.anchor[0] + (1.0 - u) * continuous;
  }
  return out;
}

// Weight of the curve being moved, for a display between `start` and
// `scene`: 1 at start, falling to 0 at the scene peak with zero slope, so
// that the curve settles gently onto the identity.
double transition_weight(double display, double start, double scene) {
  return fixed_math::fixed_pow((scene - display) / (scene - start), kTransitionExponent);
}

// Brighter display, on the way to the identity at display = scene: the knee
// keeps its input, its output goes towards knee_x * display / scene, and the
// anchors towards the straight line k / n; with weight w on `curve`.
WorkingCurve towards_identity(const WorkingCurve& curve, double w, double display,
                              double scene) {
  WorkingCurve out = curve;
  out.knee_y = w * curve.knee_y + (1.0 - w) * (curve.knee_x * (display / scene));
  const double n = curve.order;
  for (int k = 1; k < curve.order; ++k) {
    out.anchor[k - 1] = w * curve.anchor[k - 1] + (1.0 - w) * (k / n);
  }
  return out;
}

}  // namespace

WorkingCurve read_metadata_curve(const HDR10PlusParsedMetaData& metadata) {
  WorkingCurve curve;
  curve.knee_x = code_fraction(metadata.knee_point_x[0], kKneeCodeMax);
  curve.knee_y = code_fraction(metadata.knee_point_y[0], kKneeCodeMax);
  const int count = metadata.num_bezier_curve_anchors[0];
  curve.order = (count < kMaxOrder - 1 ? count : kMaxOrder - 1) + 1;
  double previous = 0.0;
  for (int i = 0; i < curve.order - 1; ++i) {
    double anchor = code_fraction(metadata.bezier_curve_anchors[0][i], kAnchorCodeMax);
    if (anchor < previous) anchor = previous;
    curve.anchor[i] = anchor;
    previous = anchor;
  }
  return curve;
}

WorkingCurve adapt_metadata_curve(const WorkingCurve& curve, double target, double display,
                                  double scene) {
  if (target < scene) {
    if (display <= target) return compressed_for_dimmer_display(curve, display / target);
    // The knee's output keeps its luminance on the brighter display.
    WorkingCurve rescaled = curve;
    rescaled.knee_y = curve.knee_y * (target / display);
    return towards_identity(rescaled, transition_weight(display, target, scene), display, scene);
  }
  // A target at or above the scene peak: the curve is compressed as for a
  // target at the scene peak, and moved towards the identity over the band
  // from scene^2 / target up to the scene peak, so that it meets the
  // identity there. The band vanishes as the target comes down to the scene
  // peak and spans every display as the target goes far above it.
  const WorkingCurve base = compressed_for_dimmer_display(curve, display / scene);
  const double start = scene * (scene / target);
  if (display <= start) return base;
  return towards_identity(base, transition_weight(display, start, scene), display, scene);
}

}  // namespace velmoraootf
