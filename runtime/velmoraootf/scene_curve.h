// The curve for records that carry none of their own.
#ifndef VELMORAOOTF_SCENE_CURVE_H
#define VELMORAOOTF_SCENE_CURVE_H

#include "working_curve.h"

namespace velmoraootf {

// For a display of peak `display` and a frame of peak `scene`, in cd/m2,
// 0 < display < scene. Such a record names no target display, so the scene
// light itself is the reference: the identity, as a display at the scene
// peak would show the frame, brought onto the dimmer display as a metadata
// curve is brought onto a display dimmer than its target. Shadows and
// mid-tones up to max(display / scene, 0.25) of the display's peak keep
// their luminance, and the highlight shoulder above them reaches the
// display's peak at the scene peak.
WorkingCurve scene_curve(double display, double scene);

}  // namespace velmoraootf

#endif  // VELMORAOOTF_SCENE_CURVE_H
