// A tone curve for a target display, written into a record as the payload
// carries one: the OOTF module's curve for a record without a curve (the
// scene light brought onto the display) on a display at the target's peak,
// in the payload's 12-bit knee and at most 9 10-bit anchors (as many as
// HDR10+ tools take). On a display at the target's peak the library then
// shows the scene as the module would without the curve; other displays
// adapt the curve as they adapt any.
#ifndef VELMORA_TOOLS_HOST_TARGET_DISPLAY_CURVE_H
#define VELMORA_TOOLS_HOST_TARGET_DISPLAY_CURVE_H

#include <cstdint>

#include "velmora/parsed_metadata.h"

namespace velmora_cli {

// The largest target a payload names, cd/m2.
constexpr uint32_t kLargestTargetCdM2 = 10000;

// How far a written curve may depart from the one it stands for, in 10-bit
// PQ codes, before a brighter target's curve is tried and, past that, a
// warning says so.
constexpr double kLargestFitCodes = 2.0;

struct TargetCurveFit {
  // The largest difference between the curve written and the one it was
  // fitted to, in 10-bit PQ codes of the display's light, over the inputs
  // from black to the record's scene peak.
  double largest_difference_codes = 0;
  // The scene peak the library derives from the record, cd/m2.
  double scene_peak_cd_m2 = 0;
  // The scene peak is at or below the target, where a display shows the
  // scene as it is: the record holds the identity for a display at the
  // scene peak.
  bool identity = false;
};

// Writes `target` (cd/m2, 1 to kLargestTargetCdM2) and window 0's curve
// into `record`, which holds a scene's statistics and no curve. The record
// is always of profile B, as every other scene of a file with curves:
// where the scene peak is at or below the target, its target is the scene
// peak (rounded up to a whole cd/m2) and its curve the straight line, which
// reads as "shown as it is" both where the curve's output is relative to
// the target and in this library, which takes a target above the scene
// peak as one at it. Where no record for the target comes within
// kLargestFitCodes, the record may name a brighter target (see
// write_target_curve()).
TargetCurveFit write_target_curve(HDR10PlusParsedMetaData* record, uint32_t target);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_HOST_TARGET_DISPLAY_CURVE_H
