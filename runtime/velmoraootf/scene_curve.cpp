#include "scene_curve.h"

#include "metadata_curve.h"

namespace velmoraootf {

namespace {
// Levels up to a quarter of the display's peak keep the scene's own
// luminance on every display: a shoulder starting lower could not rise
// steeply enough in a Bezier segment of the record's order to keep the
// mid-tones within half a stop under the brightest scenes.
constexpr double kLowestKeptSceneLevel = 0.25;
}  // namespace

WorkingCurve scene_curve(double display, double scene) {
  return adapt_metadata_curve(identity_curve(), scene, display, scene, kLowestKeptSceneLevel);
}

}  // namespace velmoraootf
