// A frame's tone curves for a set of displays, as the library's entry
// builds them: what `plot curve` draws and `report` shows per scene.
#ifndef VELMORA_TOOLS_PLOT_TONE_CURVE_FIGURE_H
#define VELMORA_TOOLS_PLOT_TONE_CURVE_FIGURE_H

#include <vector>

#include "plot/tone_curve_chart.h"
#include "velmora/parsed_metadata.h"
#include "platform/picture_mode_property.h"

namespace velmora_cli {

// One curve per display peak (cd/m2) with `black`, in picture `mode`: in
// the enhanced picture grey light through its steps, the highlights'
// shoulder included. The title is left to the caller.
ToneCurveFigure tone_curve_figure(const HDR10PlusParsedMetaData& record, const std::vector<float>& peaks, float black,
                                  velmora::PictureMode mode);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_PLOT_TONE_CURVE_FIGURE_H
