// A small picture of what a display shows of a frame, for a page: a few
// kilobytes, so that a film's report holds one per scene and display.
#ifndef VELMORA_TOOLS_RENDER_THUMBNAIL_H
#define VELMORA_TOOLS_RENDER_THUMBNAIL_H

#include <string>

#include "render/frame_mapping.h"
#include "render/picture_source.h"

namespace velmora_cli {

// The picture's samples averaged over boxes down to `width` pixels across
// (its shape kept, both sides even), taken through the frame's LUT,
// converted from Display P3 to sRGB (clipped), with the sRGB curve over
// 0 to the display's peak, as a baseline JPEG file (libavcodec's encoder,
// 4:2:0). Throws CommandError when libavcodec fails.
std::string thumbnail_jpeg(const Picture& picture, const FrameMapping& mapping, int width);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_RENDER_THUMBNAIL_H
