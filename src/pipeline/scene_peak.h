// The frame's scene peak from window 0 of its decoded metadata.
#ifndef VELMORA_SRC_PIPELINE_SCENE_PEAK_H
#define VELMORA_SRC_PIPELINE_SCENE_PEAK_H

#include "velmora/parsed_metadata.h"

namespace velmora {

// Linear light, 1.0 = 10000 cd/m2: the 99th maxRGB percentile of window 0
// when the metadata has one, held at most at the largest maxscl component
// (when that is not 0) and at 1.0; without a 99 % entry, the largest maxscl
// component held at 1.0.
float scene_peak_of(const HDR10PlusParsedMetaData& record);

}  // namespace velmora

#endif  // VELMORA_SRC_PIPELINE_SCENE_PEAK_H
