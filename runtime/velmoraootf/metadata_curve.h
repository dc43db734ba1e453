// The curve that window 0 of the metadata carries, and its adaptation to a
// display whose peak differs from the one the curve was made for.
#ifndef VELMORAOOTF_METADATA_CURVE_H
#define VELMORAOOTF_METADATA_CURVE_H

#include "velmora/parsed_metadata.h"
#include "working_curve.h"

namespace velmoraootf {

// Window 0's knee (codes / 4095) and anchors (codes / 1023), codes above
// their field's range held at its top, at most 15 anchors, and each anchor
// raised to at least the one before it, so that the curve never falls.
WorkingCurve read_metadata_curve(const HDR10PlusParsedMetaData& metadata);

// Levels, relative to the display's peak, that a display dimmer than a
// metadata curve's target shows as the target would: at least the lowest
// tenth of its range, more the nearer the display comes to the target.
constexpr double kLowestKeptLevel = 0.1;

// `curve` (as read above, made for a display of peak `target`) adapted to a
// display of peak `display`, for a frame of peak `scene`; all three in cd/m2,
// with 0 < display < scene and target > 0. On a display dimmer than the
// target (or than the scene peak, for a target above it) the levels the
// curve gives up to max(display / target, lowest_kept) of the display's
// peak (0..1) keep their luminance and the highlights above them are
// compressed; on a brighter one the curve moves towards the identity, which
// it meets at the scene peak.
WorkingCurve adapt_metadata_curve(const WorkingCurve& curve, double target, double display,
                                  double scene, double lowest_kept);

}  // namespace velmoraootf

#endif  // VELMORAOOTF_METADATA_CURVE_H
