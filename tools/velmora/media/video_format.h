// Whether a video's pictures are the 10-bit 4:2:0 PQ BT.2020 ones HDR10+
// is made for, as libavformat reads its parameter sets.
#ifndef VELMORA_TOOLS_MEDIA_VIDEO_FORMAT_H
#define VELMORA_TOOLS_MEDIA_VIDEO_FORMAT_H

#include <string>

namespace velmora_media {

// What in the file at `path` (a regular file) is not HDR10's: "pictures
// are yuv420p (8 bits)", "the transfer is bt709, not PQ"..., joined by
// "; ". Empty when nothing is, or when its video cannot be read: a
// transfer, primaries or matrix left unspecified is none (HDR10+ metadata
// implies HDR10's, and render takes it so).
std::string hdr10_format_gaps(const std::string& path);

}  // namespace velmora_media

#endif  // VELMORA_TOOLS_MEDIA_VIDEO_FORMAT_H
