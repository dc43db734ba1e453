// A curve derived from the scene statistics of window 0, for records that
// carry no curve of their own.
#ifndef VELMORAOOTF_SCENE_CURVE_H
#define VELMORAOOTF_SCENE_CURVE_H

#include "velmora/parsed_metadata.h"
#include "working_curve.h"

namespace velmoraootf {

// For a display of peak `display` and a frame of peak `scene`, in cd/m2,
// 0 < display < scene; reads average_maxrgb of window 0.
WorkingCurve scene_curve(const HDR10PlusParsedMetaData& metadata, double display, double scene);

}  // namespace velmoraootf

#endif  // VELMORAOOTF_SCENE_CURVE_H
