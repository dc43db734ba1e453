// --frames A-B: the first and the last frame a command takes, from 0.
#ifndef VELMORA_TOOLS_SUPPORT_FRAME_RANGE_H
#define VELMORA_TOOLS_SUPPORT_FRAME_RANGE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/command.h"

namespace velmora_cli {

struct FrameRange {
  size_t first = 0, last = SIZE_MAX;
  bool holds(size_t frame) const { return frame >= first && frame <= last; }
  bool whole() const { return first == 0 && last == SIZE_MAX; }
  std::string text() const { return std::to_string(first) + "-" + std::to_string(last); }
};

// Digits only, at most 19 of them, into `value`; false for anything else.
bool parse_whole_number(const std::string& text, size_t* value);

// "A-B", two whole numbers (digits only: sscanf would take "1--2" as 1 to
// 2^64 - 2) with A <= B. Throws UsageError naming `option`.
FrameRange parse_frame_range(const std::string& option, const std::string& text);

// Empty text: every frame. Throws UsageError.
inline FrameRange parse_frames(const std::string& text) {
  return text.empty() ? FrameRange{} : parse_frame_range("--frames", text);
}

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_SUPPORT_FRAME_RANGE_H
