// Rendered pictures as OpenEXR files: half-float linear light, which keeps
// the finest steps of the darks that 16-bit integer codes lose.
#ifndef VELMORA_TOOLS_RENDER_EXR_PICTURE_H
#define VELMORA_TOOLS_RENDER_EXR_PICTURE_H

#include <string>

namespace velmora_cli {

// The OpenEXR file of `light` (width x height pixels, R G B floats: linear
// Display P3, 1.0 at the display's peak, as the LUT gives it) in half
// floats, with the chromaticities attribute set to Display P3 (D65 white)
// and whiteLuminance to `peak_cd_m2` (the luminance of 1.0). Throws
// CommandError.
std::string exr_picture(const float* light, int width, int height, float peak_cd_m2);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_RENDER_EXR_PICTURE_H
