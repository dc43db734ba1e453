// --frames A-B: the first and the last frame a command takes, from 0.
#ifndef VELMORA_TOOLS_SUPPORT_FRAME_RANGE_H
#define VELMORA_TOOLS_SUPPORT_FRAME_RANGE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "support/command.h"

namespace velmora_cli {

struct FrameRange {
  size_t first = 0, last = SIZE_MAX;
  bool holds(size_t frame) const { return frame >= first && frame <= last; }
  bool whole() const { return first == 0 && last == SIZE_MAX; }
};

// Empty text: every frame. Throws UsageError.
inline FrameRange parse_frames(const std::string& text) {
  FrameRange r;
  if (text.empty()) return r;
  unsigned long long a = 0, b = 0;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%llu-%llu%c", &a, &b, &tail) != 2 || b < a || text[0] == '-')
    throw UsageError("--frames \"" + text + "\": A-B, the first and the last frame, from 0");
  r.first = static_cast<size_t>(a);
  r.last = static_cast<size_t>(b);
  return r;
}

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_SUPPORT_FRAME_RANGE_H
