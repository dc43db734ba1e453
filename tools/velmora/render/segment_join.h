// Video segments that `render --frames A-B` wrote, joined in frame order
// into the video one run makes: packets copied, nothing re-encoded, the
// timestamps each frame's in the film.
#ifndef VELMORA_TOOLS_RENDER_SEGMENT_JOIN_H
#define VELMORA_TOOLS_RENDER_SEGMENT_JOIN_H

#include <cstddef>
#include <string>
#include <vector>

#include "support/command.h"

namespace velmora_cli {

// The tag a segment carries: the film's frames it holds, of how many, and
// the film's identity, "A-B/N SIZE:DIGEST".
inline constexpr const char* kSegmentTag = "VELMORA_SEGMENT";

// A name ending in .mkv: a video, not a partial.
bool is_video_segment(const std::string& path);

// Joins `segments` (any order) into `output`; refuses segments of another
// film, missing, overlapping or duplicated ones, naming them. Returns the
// exit status.
int join_segments(const std::vector<std::string>& segments, const std::string& output, Io& io);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_RENDER_SEGMENT_JOIN_H
