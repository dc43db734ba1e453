// Whether the parts of a film (partials, video segments)
// hold each of its frames once.
#ifndef VELMORA_TOOLS_SUPPORT_FRAME_COVERAGE_H
#define VELMORA_TOOLS_SUPPORT_FRAME_COVERAGE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/frame_range.h"

namespace velmora_cli {

// One part of a film: its name (for messages) and its frames.
struct FramePart {
  std::string name;
  FrameRange frames;
};

// Sorts `parts` by their first frame and throws CommandError naming them
// when they do not hold frames 0 to `film_frames` - 1 once each: a part
// missing, duplicated or overlapping another.
void order_and_check_coverage(std::vector<FramePart>& parts, size_t film_frames, const std::string& what);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_SUPPORT_FRAME_COVERAGE_H
