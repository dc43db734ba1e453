// A tone curve for a target display, written into a record as the payload
// carries one: the OOTF module's curve for a record without a curve (the
// scene light brought onto the display) on a display at the target's peak,
// rounded to the payload's 12-bit knee and 10-bit anchors. On a display at
// the target's peak the library then shows the scene as the module would
// without the curve; other displays adapt the curve as they adapt any.
#ifndef VELMORA_TOOLS_HOST_TARGET_DISPLAY_CURVE_H
#define VELMORA_TOOLS_HOST_TARGET_DISPLAY_CURVE_H

#include <cstdint>

#include "velmora/parsed_metadata.h"

namespace velmora_cli {

// The largest target a payload names, cd/m2.
constexpr uint32_t kLargestTargetCdM2 = 10000;

struct TargetCurveFit {
  // The largest difference between the curve written and the one it was
  // fitted to, in 10-bit PQ codes of the display's light, over the inputs
  // from black to the record's scene peak.
  double largest_difference_codes = 0;
  // The scene peak the library derives from the record, cd/m2.
  double scene_peak_cd_m2 = 0;
};

// Writes `target` (cd/m2, 1 to kLargestTargetCdM2) and window 0's curve
// into `record`, which holds a scene's statistics and no curve.
TargetCurveFit write_target_curve(HDR10PlusParsedMetaData* record, uint32_t target);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_HOST_TARGET_DISPLAY_CURVE_H
