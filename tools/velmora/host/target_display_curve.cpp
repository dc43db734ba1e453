#include "host/target_display_curve.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

#include "host/bezier_anchor_fit.h"
#include "host/display.h"
#include "host/frame_modules.h"
#include "host/minimax_code_step.h"
#include "host/pq_curve.h"
#include "media/hdr10plus_checks.h"
#include "pipeline/frame_plan.h"
#include "velmora/tone_curve.h"

namespace velmora_cli {

namespace {

// The payload's steps: the knee in 1/4095 of the curve's range, anchors in
// 1/1023.
constexpr double kKneeSteps = 4095.0;
constexpr double kAnchorSteps = 1023.0;
constexpr unsigned kLargestAnchors = velmora_media::kHdr10PlusLargestAnchors;
// The identity written where the scene fits the target: a straight Bezier
// segment from a knee at the origin, with two anchors, since thirds of the
// 10-bit steps are whole codes (341, 682) and the line is exact.
constexpr unsigned kIdentityAnchors = 2;
// Where the curves are compared: this many inputs evenly spaced in PQ from
// black to the scene peak (more than a 10-bit signal has over any range).
constexpr unsigned kComparedInputs = 2048;
// The largest difference the payload's curve may have from the module's,
// 10-bit PQ codes, before other knees, the next brighter target or the
// last knee and code steps are tried.
constexpr double kCloseEnoughCodes = 1.0;
// Brighter targets tried: this many each way, this many to an octave.
constexpr unsigned kTargetRungs = 8;
constexpr double kRungsPerOctave = 8;
// Knee moves tried last, in steps of this fraction of its input.
constexpr unsigned kKneeShifts = 16;
constexpr double kKneeShiftStep = 0.03;
// A span of knee codes: across the knee's input and its output.
struct KneeCodeSpan {
  int x, y;
};
constexpr KneeCodeSpan kKneeSearch{2, 96};
// The joint knee search's first step, in knee codes: halved down to one.
constexpr int kKneePatternStep = 16;
// The moves that linearise what the library shows for a record (knee
// input, knee output, each anchor, in their codes), and the steps taken.
constexpr KneeCodeSpan kRefineKneeStep{1, 4};
constexpr int kRefineAnchorStep = 1;
constexpr unsigned kRefineRounds = 60;
// The lowest level the OOTF module keeps under the shoulder it gives a
// brighter target's curve, relative to the display's peak.
constexpr double kLowestKeptLevel = 0.1;

struct KneeCodes {
  uint16_t x, y;
};

uint16_t rounded_code(double value, double steps) {
  return static_cast<uint16_t>(std::lround(std::clamp(value, 0.0, 1.0) * steps));
}

double ten_bit_code(double relative, float display_peak) {
  return pq_signal(relative * static_cast<double>(display_peak)) * 1023.0;
}

// Codes per unit of light relative to the display's peak: the slope of PQ
// at `relative`.
double code_slope(double relative, double display_peak) {
  constexpr double kStep = 1e-6;
  const float peak = static_cast<float>(display_peak);
  const double below = std::max(0.0, relative - kStep);
  return (ten_bit_code(relative + kStep, peak) - ten_bit_code(below, peak)) / (relative + kStep - below);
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

// The straight line through the origin, for a display at the scene peak.
void write_identity(HDR10PlusParsedMetaData* record, double scene_peak_cd_m2, uint32_t target) {
  record->targeted_system_display_maximum_luminance =
      std::clamp<uint32_t>(static_cast<uint32_t>(std::ceil(scene_peak_cd_m2)), 1, target);
  record->tone_mapping_flag[0] = 1;
  record->knee_point_x[0] = 0;
  record->knee_point_y[0] = 0;
  record->num_bezier_curve_anchors[0] = kIdentityAnchors;
  for (unsigned i = 0; i < kIdentityAnchors; ++i)
    record->bezier_curve_anchors[0][i] = static_cast<uint16_t>(kAnchorSteps * (i + 1) / (kIdentityAnchors + 1));
}

// The module's knee in the payload's 12-bit steps. With `knee_shift` above
// 0, the knee moves that fraction of its input up the curve: the segment
// after it then starts less steeply, which fewer anchors follow, at the
// cost of a linear segment a little off the curve.
KneeCodes module_knee(const CurveOnDisplay& on, double knee_shift) {
  const HDR10PlusCurveParams& c = on.plan.curve;
  float knee[2] = {c.knee_point_x, c.knee_point_y};
  if (knee_shift > 0) {
    knee[0] = std::min(1.0f, static_cast<float>(knee[0] * (1 + knee_shift)));
    nth_order_tone_mapping_curve(&on.params, 1, &c, knee, knee + 1);
  }
  return {rounded_code(static_cast<double>(knee[0]), kKneeSteps),
          rounded_code(static_cast<double>(knee[1]), kKneeSteps)};
}

// The module's curve in the payload's steps from the knee `knee`: the
// anchors (at most kLargestAnchors) fitted to the curve above that knee,
// each input's error counted in 10-bit PQ codes of the display's light.
// `refit` fits them even where the module's own anchors fit the record.
void write_fitted_curve(HDR10PlusParsedMetaData* record, const CurveOnDisplay& on, KneeCodes knee, bool refit) {
  const HDR10PlusCurveParams& c = on.plan.curve;
  record->knee_point_x[0] = knee.x;
  record->knee_point_y[0] = knee.y;
  const unsigned count = std::min<unsigned>(c.num_bezier_curve_anchors, kLargestAnchors);
  record->num_bezier_curve_anchors[0] = static_cast<uint8_t>(count);
  std::vector<double> anchors(c.bezier_curve_anchors, c.bezier_curve_anchors + count);
  if (c.num_bezier_curve_anchors > kLargestAnchors || refit) {
    const double kx = knee.x / kKneeSteps, ky = knee.y / kKneeSteps;
    const double peak = static_cast<double>(on.params.max_luminance);
    const std::vector<float> out = on.outputs(c);
    std::vector<BezierSample> samples;
    for (size_t i = 0; i < out.size(); ++i) {
      const double x = static_cast<double>(on.inputs[i]);
      if (!(x > kx) || !(ky < 1.0)) continue;
      const double y = static_cast<double>(out[i]);
      samples.push_back(
          {std::min(1.0, (x - kx) / (1.0 - kx)), (y - ky) / (1.0 - ky), code_slope(y, peak) * (1.0 - ky)});
    }
    anchors = fit_bezier_anchors(samples, count);
  }
  for (unsigned i = 0; i < std::size(record->bezier_curve_anchors[0]); ++i)
    record->bezier_curve_anchors[0][i] = i < count ? rounded_code(anchors[i], kAnchorSteps) : 0;
}

// The record's knee and anchor codes moved together towards the minimax of
// what the library shows on the display against `wanted`: the fits above
// work in the module's curve for the written target and in rounded codes,
// this in the measure itself. Returns the largest difference.
double refine_codes(HDR10PlusParsedMetaData* record, const CurveOnDisplay& on, const std::vector<double>& wanted) {
  const unsigned count = record->num_bezier_curve_anchors[0];
  auto written = [&](const std::vector<int>& codes) {
    HDR10PlusParsedMetaData r = *record;
    r.knee_point_x[0] = static_cast<uint16_t>(std::clamp(codes[0], 1, static_cast<int>(kKneeSteps) - 1));
    r.knee_point_y[0] = static_cast<uint16_t>(std::clamp(codes[1], 0, static_cast<int>(kKneeSteps) - 1));
    int previous = 0;
    for (unsigned i = 0; i < count; ++i)
      r.bezier_curve_anchors[0][i] =
          static_cast<uint16_t>(previous = std::clamp(codes[2 + i], previous, static_cast<int>(kAnchorSteps)));
    return r;
  };
  auto differences = [&](const std::vector<int>& codes) {
    std::vector<double> d = on.codes_of(written(codes));
    for (size_t i = 0; i < d.size(); ++i) d[i] -= wanted[i];
    return d;
  };
  std::vector<int> codes{record->knee_point_x[0], record->knee_point_y[0]};
  std::vector<int> steps{kRefineKneeStep.x, kRefineKneeStep.y};
  for (unsigned i = 0; i < count; ++i)
    codes.push_back(record->bezier_curve_anchors[0][i]), steps.push_back(kRefineAnchorStep);
  *record = written(minimax_code_steps(codes, steps, differences, kRefineRounds));
  return largest_difference(wanted, on.codes_of(*record));
}

// The shoulder the OOTF module gives a record's curve on a display dimmer
// than the record's target, `gain` = target / display: levels relative to
// the display's peak up to the kept level (the display's share of the
// target, at least kLowestKeptLevel) stay, and a rational arc takes the
// rest, from slope 1 there to the display's peak at the curve's top, `gain`.
struct LibraryShoulder {
  double kept, top, rise;
  explicit LibraryShoulder(double gain)
      : kept(std::max(1.0 / gain, kLowestKeptLevel)), top(gain), rise((top - kept) / (1.0 - kept)) {}
  // The level before the shoulder that it takes to `level`.
  double before(double level) const {
    if (!(level > kept)) return level;
    const double u = std::min(1.0, (level - kept) / (1.0 - kept));
    return kept + (top - kept) * u / (rise - (rise - 1) * u);
  }
  // Its slope at `v`, a level before it.
  double slope(double v) const {
    if (!(v > kept)) return 1.0;
    const double d = 1.0 + (rise - 1.0) * std::min(1.0, (v - kept) / (top - kept));
    return 1.0 / (d * d);
  }
};

// A record for the target `written_target`, brighter than the display,
// whose knee the library keeps where the module's curve for the display has
// its own: the record's knee is at that input, on the identity, with its
// level times the gain within the shoulder's kept level. The library then
// raises the record's Bezier segment to the module's order and passes its
// control values (not the curve) one by one through its shoulder: the
// record's anchors are fitted so that those controls draw the module's
// curve, each control's error counted through the shoulder's slope and the
// Bernstein terms into 10-bit PQ codes at the compared inputs. False where
// the library would slide such a knee down (a target brighter than the
// display's peak over the module's kept level).
bool write_kept_knee_curve(HDR10PlusParsedMetaData* record, const CurveOnDisplay& on, double scene_peak,
                           uint32_t written_target) {
  const HDR10PlusCurveParams& c = on.plan.curve;
  const double display = static_cast<double>(on.params.max_luminance);
  const double gain = written_target / display;
  const LibraryShoulder shoulder(gain);
  const double knee_level = static_cast<double>(c.knee_point_y);
  if (!(knee_level <= shoulder.kept) || !(knee_level < 1.0)) return false;
  const auto knee_y = static_cast<uint16_t>(std::floor(knee_level / gain * kKneeSteps));
  const uint16_t knee_x = rounded_code(knee_y / kKneeSteps * written_target / scene_peak, kKneeSteps);
  if (knee_x < 1) return false;
  const double kx = knee_x / kKneeSteps, ky = knee_y / kKneeSteps;
  // The module's controls (order n, P0 = 0 and Pn = 1) as the record's
  // raised controls must be before the shoulder, and how much a unit of
  // each moves the shown segment (from the kept knee's level to 1). The
  // library sets the first control apart, so that the segment leaves the
  // knee with the shoulder's slope there (1, under the kept level): it
  // follows the record's first raised control times the gain.
  const double shown_knee = gain * ky, span = 1.0 - shown_knee;
  const unsigned n = c.num_bezier_curve_anchors + 1u;
  std::vector<double> wanted(n + 1, 0.0), moves(n + 1, 0.0);
  wanted[n] = 1.0;
  for (unsigned k = 1; k < n; ++k) {
    const double level = knee_level + (1.0 - knee_level) * static_cast<double>(c.bezier_curve_anchors[k - 1]);
    if (k == 1) {
      moves[k] = gain * (1.0 - ky) / span;
      wanted[k] = (level - shown_knee) / span / moves[k];
      continue;
    }
    const double v = shoulder.before(level) / gain;
    wanted[k] = (v - ky) / (1.0 - ky);
    moves[k] = shoulder.slope(gain * v) * gain * (1.0 - ky) / span;
  }
  const std::vector<std::vector<double>> raising = order_raising(kLargestAnchors + 1, n);
  const std::vector<float> out = on.outputs(c);
  std::vector<LinearSample> samples;
  for (size_t i = 0; i < out.size(); ++i) {
    const double x = static_cast<double>(on.inputs[i]);
    if (!(x > kx)) continue;
    const std::vector<double> b = bernstein_terms(n, std::min(1.0, (x - kx) / (1.0 - kx)));
    LinearSample sample{std::vector<double>(kLargestAnchors, 0.0), 0.0,
                        code_slope(static_cast<double>(out[i]), display) * span};
    for (unsigned k = 1; k < n; ++k) {
      const double share = b[k] * moves[k];
      for (unsigned j = 1; j <= kLargestAnchors; ++j) sample.terms[j - 1] += share * raising[k][j];
      sample.value += share * (wanted[k] - raising[k][kLargestAnchors + 1]);
    }
    samples.push_back(std::move(sample));
  }
  const std::vector<double> anchors = fit_rising_anchors(samples, kLargestAnchors);
  record->tone_mapping_flag[0] = 1;
  record->targeted_system_display_maximum_luminance = written_target;
  record->knee_point_x[0] = knee_x;
  record->knee_point_y[0] = knee_y;
  record->num_bezier_curve_anchors[0] = static_cast<uint8_t>(kLargestAnchors);
  for (unsigned i = 0; i < std::size(record->bezier_curve_anchors[0]); ++i)
    record->bezier_curve_anchors[0][i] = i < kLargestAnchors ? rounded_code(anchors[i], kAnchorSteps) : 0;
  return true;
}

}  // namespace

TargetCurveFit write_target_curve(HDR10PlusParsedMetaData* record, uint32_t target) {
  record->tone_mapping_flag[0] = 0;
  record->targeted_system_display_maximum_luminance = 0;
  const CurveOnDisplay on(*record, static_cast<float>(target));
  const HDR10PlusCurveParams& c = on.plan.curve;
  const std::vector<double> wanted = on.codes(c);
  TargetCurveFit fit;
  fit.scene_peak_cd_m2 = static_cast<double>(velmora::normalised_to_cd_m2(on.plan.scene_peak));

  // The module leaves a scene that fits the display as it is: its curve is
  // a knee at the end of the range and no anchors, of neither profile.
  if (c.num_bezier_curve_anchors == 0) {
    write_identity(record, fit.scene_peak_cd_m2, target);
    fit.identity = true;
    fit.largest_difference_codes = largest_difference(wanted, on.codes_of(*record));
    return fit;
  }

  // The module's curve for the target, its anchors fitted, with the knee
  // moved up the curve where that comes closer, then the knee and anchors
  // together. Each candidate is judged by what the library makes of it on
  // the target display.
  HDR10PlusParsedMetaData rounded = *record;
  double best = -1;
  auto keep_if_closer = [&](const HDR10PlusParsedMetaData& candidate, double d) {
    if (best < 0 || d < best) {
      best = d, rounded = candidate;
      return true;
    }
    return false;
  };
  auto try_knee = [&](KneeCodes knee, bool refit) {
    HDR10PlusParsedMetaData candidate = *record;
    candidate.tone_mapping_flag[0] = 1;
    candidate.targeted_system_display_maximum_luminance = target;
    write_fitted_curve(&candidate, on, knee, refit);
    return keep_if_closer(candidate, largest_difference(wanted, on.codes_of(candidate)));
  };
  try_knee(module_knee(on, 0), false);
  for (unsigned k = 1; k <= kKneeShifts && best > kCloseEnoughCodes; ++k) try_knee(module_knee(on, kKneeShiftStep * k), true);
  // A pattern search over the knee's codes from the best candidate's, the
  // anchors fitted anew at each. The knee moves along the module's linear
  // segment (which keeps the curve below it exact) and off it.
  const double slope = static_cast<double>(c.knee_point_y) / static_cast<double>(c.knee_point_x);
  int knee_x = rounded.knee_point_x[0], knee_y = rounded.knee_point_y[0];
  for (int step = kKneePatternStep; step >= 1 && best > kCloseEnoughCodes; step /= 2) {
    const int along = static_cast<int>(std::lround(step * slope));
    bool moved = true;
    while (moved && best > kCloseEnoughCodes) {
      moved = false;
      for (const auto& [dx, dy] :
           {std::pair{step, along}, {-step, -along}, {0, step}, {0, -step}, {step, 0}, {-step, 0}}) {
        const int x = knee_x + dx, y = knee_y + dy;
        if (x < 1 || x >= kKneeSteps || y < 0 || y >= kKneeSteps) continue;
        if (try_knee({static_cast<uint16_t>(x), static_cast<uint16_t>(y)}, true)) {
          knee_x = x, knee_y = y, moved = true;
          break;
        }
      }
    }
  }
  // Where that is still more than kLargestFitCodes away (a display far
  // dimmer than the scene takes a shoulder steeper than 9 anchors draw: a
  // record for the target itself is shown as its own curve), a record for
  // a brighter target, which the library brings onto the display with a
  // shoulder of its own. The shoulder's arc and the module's are of one
  // family: with the library's kept level at the module's (a target of the
  // display's peak over the module's kept level, four times it for a scene
  // more than four times brighter), the module's curve is the library's
  // shoulder after a milder curve, which 9 anchors draw. Rungs around that
  // target are tried, each from the record whose raised controls the
  // shoulder turns into the module's and then, where that is more than
  // kCloseEnoughCodes off, from the module's curve for the rung's target;
  // each record's codes are stepped to the minimax of what the library
  // shows, until one is close enough.
  if (best > kLargestFitCodes) {
    const double highest = std::min<double>(std::ceil(fit.scene_peak_cd_m2), kLargestTargetCdM2);
    const double centre = target / static_cast<double>(c.knee_point_y);
    std::vector<uint32_t> tried;
    for (unsigned rung = 0; rung <= 2 * kTargetRungs && best > kCloseEnoughCodes; ++rung) {
      const double octaves = (rung % 2 == 0 ? 1.0 : -1.0) * ((rung + 1) / 2) / kRungsPerOctave;
      const double brighter = std::min(centre * std::exp2(octaves), highest);
      const auto written_target = static_cast<uint32_t>(std::lround(brighter));
      if (written_target <= target || std::find(tried.begin(), tried.end(), written_target) != tried.end()) continue;
      tried.push_back(written_target);
      HDR10PlusParsedMetaData candidate = *record;
      if (write_kept_knee_curve(&candidate, on, fit.scene_peak_cd_m2, written_target))
        keep_if_closer(candidate, refine_codes(&candidate, on, wanted));
      if (best <= kCloseEnoughCodes) break;
      const CurveOnDisplay source(*record, static_cast<float>(written_target));
      candidate = *record;
      candidate.tone_mapping_flag[0] = 1;
      candidate.targeted_system_display_maximum_luminance = written_target;
      write_fitted_curve(&candidate, source, module_knee(source, 0), false);
      keep_if_closer(candidate, refine_codes(&candidate, on, wanted));
    }
  }
  *record = rounded;
  if (best > kCloseEnoughCodes) {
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
  if (best > kCloseEnoughCodes) best = refine_codes(record, on, wanted);
  fit.largest_difference_codes = best;
  return fit;
}

}  // namespace velmora_cli
