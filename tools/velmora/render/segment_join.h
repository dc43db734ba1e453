// Video segments that `render --frames A-B` wrote, joined in frame order
// into the video one run makes: packets copied, nothing re-encoded, each
// frame's timestamp the one it has in one run's video.
#ifndef VELMORA_TOOLS_RENDER_SEGMENT_JOIN_H
#define VELMORA_TOOLS_RENDER_SEGMENT_JOIN_H

#include <cstddef>
#include <string>
#include <vector>

#include "support/command.h"
#include "support/frame_coverage.h"

namespace velmora_cli {

// The Matroska tag a segment carries: "A-B/N SIZE:DIGEST", the film's
// frames it holds, of how many, and the film's size and head digest.
inline constexpr const char* kSegmentTag = "VELMORA_SEGMENT";

// The tag's value for frames `range` of the `frames` of the film at `film`.
std::string segment_tag(const std::string& film, const FrameRange& range, size_t frames);

// A name ending in .mkv: a video, not a partial.
bool is_video_segment(const std::string& path);

// Joins `segments` (any order) into the Matroska file `output`; refuses
// segments of another film and missing, overlapping or duplicated ones,
// naming them, and writes nothing then. Returns the exit status.
int join_segments(const std::vector<std::string>& segments, const std::string& output, Io& io);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_RENDER_SEGMENT_JOIN_H
