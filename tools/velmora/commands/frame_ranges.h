// Ranges of frames: --frames A-B, a film cut into chunks for jobs on
// other machines (plan, --chunk I/N), each chunk a range.
#ifndef VELMORA_TOOLS_COMMANDS_FRAME_RANGES_H
#define VELMORA_TOOLS_COMMANDS_FRAME_RANGES_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/frame_coverage.h"

namespace velmora_cli {

// The chunks of `frames` frames: `count` ranges of nearly equal length
// (the first ones longer by one), or ranges of `length` frames (the last
// one shorter). Never an empty range: fewer chunks than asked for when
// the film is shorter.
std::vector<FrameRange> chunks_by_count(size_t frames, size_t count);
std::vector<FrameRange> chunks_by_length(size_t frames, size_t length);

// --chunk "I/N", I from 0 to N - 1.
struct ChunkIndex {
  size_t index = 0, count = 1;
};
ChunkIndex parse_chunk_index(const std::string& text);

// The range --frames or --chunk (at most one given) asks for; --chunk
// asks `count_frames` for the film's frames. Neither: the whole film.
FrameRange wanted_frames(const std::optional<std::string>& frames, const std::optional<std::string>& chunk,
                         const std::function<size_t()>& count_frames);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_COMMANDS_FRAME_RANGES_H
