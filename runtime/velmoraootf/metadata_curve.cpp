#include "metadata_curve.h"

#include "bezier_controls.h"
#include "common/fixed_math.h"
#include "velmora/luminance_units.h"

namespace velmoraootf {

namespace {

constexpr double kKneeCodeMax = velmora::kLargestGridCode;
constexpr double kAnchorCodeMax = 1023.0;
constexpr double kTransitionExponent = 1.4;
constexpr int kKneeSearchSteps = 60;  // halvings of the input range, far below a float step
constexpr double kHighestShapedAnchor = 1.0 - 1.0 / 1024.0;

double code_fraction(unsigned code, double code_max) {
  const double c = code;
  return (c < code_max ? c : code_max) / code_max;
}

// The highlight shoulder of a display dimmer than the target. A level v is
// what the curve made for the target gives, in units of the dimmer
// display's peak (gain * curve, gain = target / display), and runs up to
// `top`, the curve's own top times the gain (> 1). Levels up to `kept`
// stay as they are; above it a rational arc kept + (1 - kept) a s / (1 +
// (a - 1) s), s = (v - kept) / (top - kept), leaves with slope 1 and arrives
// at 1 for v = top with slope 1 / a^2 of that, still rising: the whole
// compression falls on the levels above `kept`, the most on the brightest.
struct HighlightShoulder {
  double kept;   // lowest kept level..1
  double top;    // > 1
  double rise;   // a = (top - kept) / (1 - kept), the arc's slope at its start in s

  HighlightShoulder(double top_level, double lowest_kept) : top(top_level) {
    kept = 1.0 / top_level;
    if (kept < lowest_kept) kept = lowest_kept;
    rise = (top - kept) / (1.0 - kept);
  }
  double at(double v) const {
    if (!(v > kept)) return v;
    double s = (v - kept) / (top - kept);
    if (s > 1.0) s = 1.0;
    return kept + (1.0 - kept) * (rise * s / (1.0 + (rise - 1.0) * s));
  }
  double slope(double v) const {
    if (!(v > kept)) return 1.0;
    double s = (v - kept) / (top - kept);
    if (s > 1.0) s = 1.0;
    const double d = 1.0 + (rise - 1.0) * s;
    return 1.0 / (d * d);
  }
};

// Dimmer display, gain = target / display >= 1 (the display's peak below
// the curve's own). Everything the curve made for the target shows at up to
// the `kept` level of the shoulder keeps its luminance on the dimmer display,
// and the shoulder above it takes the compression, up to the display's peak
// at the curve's top.
//
// The knee's linear segment keeps its absolute gain, its slope in these
// coordinates times the gain; where that would carry it above the kept
// level, the knee slides down the steeper line to that level. A knee at the
// origin gets a linear segment of its own, up to where the curve made for
// the target reaches kept * (1 - 1 / top)^2: none at the target, the
// shadows' at every dimmer display, and growing slowly near the target so
// that the move to the identity above it (which keeps the knee's input)
// does not shift with it. A knee at the end of the input range (a pure
// gain) keeps its gain times the display's dimming while that stays at
// most 1, and becomes a knee with a shoulder beyond.
//
// Above the knee, a Bezier segment of the highest order: the curve made for
// the target over the new segment's stretch as control values, passed
// through the shoulder one by one. Where the knee kept its input they are
// the polynomial's own, exactly. Where it slid down, the stretch begins on
// the old linear segment: the controls there lie on that line, and those
// past the old knee on the polynomial's control polygon. (Continuing the
// polynomial below its knee instead swings far outside the curve when the
// knee was high, and holding it back made the curve jump as the display
// moved.) The first control is set the first is set so that the
// so that the segment leaves the knee with the slope the shoulder gives to
// the curve there (mapped alone it would take the shoulder's secant, lower
// than its slope). At gain 1 the curve is returned as it is, to the bit.
WorkingCurve kept_for_dimmer_display(const WorkingCurve& curve, double gain, double lowest_kept) {
  const bool pure_gain = curve.knee_x >= 1.0;
  const double top = gain * (pure_gain ? curve.knee_y : 1.0);
  if (!(top > 1.0)) {
    WorkingCurve out = curve;
    if (pure_gain) out.knee_y = top;
    return out;
  }
  const HighlightShoulder shoulder(top, lowest_kept);
  const BezierControls own = controls_of(curve);

  // The new knee, and the level of the curve made for the target there
  // (relative to the target's peak).
  WorkingCurve out;
  out.order = kMaxOrder;
  double knee_level = curve.knee_y;
  if (curve.knee_x > 0.0 && gain * curve.knee_y > shoulder.kept) {
    out.knee_x = curve.knee_x * (shoulder.kept / (gain * curve.knee_y));
    knee_level = shoulder.kept / gain;
  } else if (curve.knee_x > 0.0 || curve.knee_y > 0.0) {
    out.knee_x = curve.knee_x;
  } else {
    // Knee at the origin: the input where the Bezier segment reaches the
    // level, by halving (the segment never falls).
    const double rest = 1.0 - 1.0 / top;
    const double level = shoulder.kept * (rest * rest) / gain;
    double below = 0.0, above = 1.0;
    for (int i = 0; i < kKneeSearchSteps; ++i) {
      const double middle = 0.5 * (below + above);
      if (value_at(own, middle) < level) {
        below = middle;
      } else {
        above = middle;
      }
    }
    out.knee_x = above;
    knee_level = value_at(own, above);
  }
  out.knee_y = shoulder.at(gain * knee_level);

  // The curve made for the target above the new knee, as control values of
  // order 16 on the curve's output scale (relative to the target).
  const double n = kMaxOrder;
  BezierControls target_curve;
  if (pure_gain) {
    target_curve.order = kMaxOrder;
    for (int k = 0; k <= kMaxOrder; ++k)
      target_curve.value[k] = curve.knee_y * (out.knee_x + (1.0 - out.knee_x) * (k / n));
  } else if (out.knee_x < curve.knee_x) {
    const BezierControls polygon = raised_to(own, kMaxOrder);
    const double line_slope = curve.knee_y / curve.knee_x;
    target_curve.order = kMaxOrder;
    for (int k = 0; k <= kMaxOrder; ++k) {
      const double x = out.knee_x + (1.0 - out.knee_x) * (k / n);
      target_curve.value[k] =
          x <= curve.knee_x
              ? line_slope * x
              : curve.knee_y + (1.0 - curve.knee_y) *
                                   polygon_at(polygon, (x - curve.knee_x) / (1.0 - curve.knee_x));
    }
  } else {
    BezierControls part = raised_to(own, kMaxOrder);
    if (out.knee_x != curve.knee_x)
      part = from_parameter(part, (out.knee_x - curve.knee_x) / (1.0 - curve.knee_x));
    target_curve.order = kMaxOrder;
    for (int k = 0; k <= kMaxOrder; ++k) {
      double v = curve.knee_y + (1.0 - curve.knee_y) * part.value[k];
      if (v < knee_level) v = knee_level;
      if (v > 1.0) v = 1.0;
      target_curve.value[k] = v;
    }
  }

  // Through the shoulder, onto the new segment's scale.
  const double span = 1.0 - out.knee_y;
  for (int k = 1; k < kMaxOrder; ++k)
    out.anchor[k - 1] = (shoulder.at(gain * target_curve.value[k]) - out.knee_y) / span;
  const double own_slope = n * (target_curve.value[1] - target_curve.value[0]);
  out.anchor[0] = shoulder.slope(gain * target_curve.value[0]) * gain * own_slope / (n * span);
  // A shoulder that flattens early leaves every anchor at 1, and the
  // library's single-precision sum of 17 Bernstein terms then rounds a few
  // ulps above the display's peak just below the top. Held a little under 1
  // (0.1 % of the segment, a twentieth of a ten-bit PQ code at the top),
  // the sum stays below it; the segment still ends at 1.
  for (double& anchor : out.anchor)
    if (anchor > kHighestShapedAnchor) anchor = kHighestShapedAnchor;
  return out;
}

// Weight of the curve being moved, for a display between `start` and
// `scene`: 1 at start, falling to 0 at the scene peak with zero slope, so
// that the curve settles gently onto the identity.
double transition_weight(double display, double start, double scene) {
  return fixed_math::fixed_pow((scene - display) / (scene - start), kTransitionExponent);
}

// On the way to the identity at display = scene: the knee keeps its input,
// its output goes towards `knee_goal` (about knee_x, relative to the
// display), and the anchors towards the straight line k / n; with weight w
// on `curve`.
WorkingCurve towards_identity(const WorkingCurve& curve, double w, double knee_goal) {
  WorkingCurve out = curve;
  out.knee_y = w * curve.knee_y + (1.0 - w) * knee_goal;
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
                                  double scene, double lowest_kept) {
  if (target < scene) {
    if (display <= target) return kept_for_dimmer_display(curve, target / display, lowest_kept);
    // The knee's output keeps its luminance on the brighter display.
    WorkingCurve rescaled = curve;
    rescaled.knee_y = curve.knee_y * (target / display);
    return towards_identity(rescaled, transition_weight(display, target, scene), rescaled.knee_x);
  }
  // A target at or above the scene peak: the curve is adapted as for a
  // target at the scene peak, and moved towards the identity over the band
  // from scene^2 / target up to the scene peak, so that it meets the
  // identity there. The band vanishes as the target comes down to the scene
  // peak and spans every display as the target goes far above it.
  const WorkingCurve base = kept_for_dimmer_display(curve, scene / display, lowest_kept);
  const double start = scene * (scene / target);
  if (display <= start) return base;
  // Here the display is dimmer than the target too: the knee goes towards
  // the luminance it has at the scene peak, so that the shadows keep their
  // level across the band.
  double knee_goal = base.knee_x * (scene / display);
  if (knee_goal > 1.0) knee_goal = 1.0;
  return towards_identity(base, transition_weight(display, start, scene), knee_goal);
}

}  // namespace velmoraootf
