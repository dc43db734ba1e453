/*
 * Checks that a film's parts, sorted by first frame, join end to end from frame 0 to the film's
 * last. One pass keeps `next`, the first frame not yet covered: a part starting below it overlaps,
 * one starting above it leaves a gap.
 */
#include "support/frame_coverage.h"

#include <algorithm>

#include "support/command.h"

namespace velmora_cli {

namespace {

std::string frames_text(size_t first, size_t last) {
  return "frames " + std::to_string(first) + " to " + std::to_string(last);
}

}  // namespace

void order_and_check_coverage(std::vector<FramePart>& parts, size_t film_frames, const std::string& what) {
  std::stable_sort(parts.begin(), parts.end(),
                   [](const FramePart& a, const FramePart& b) { return a.frames.first < b.frames.first; });
  size_t next = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    const FramePart& p = parts[i];
    // Tested before the overlap below, which would also catch it but with a less exact message.
    if (i > 0 && p.frames.first == parts[i - 1].frames.first && p.frames.last == parts[i - 1].frames.last)
      throw CommandError(p.name + ": holds the same frames as " + parts[i - 1].name + " (" +
                         frames_text(p.frames.first, p.frames.last) + ")");
    // `next` is 0 for the first part, so parts[i - 1] exists whenever this holds.
    if (p.frames.first < next)
      throw CommandError(p.name + " (" + frames_text(p.frames.first, p.frames.last) + ") overlaps " + parts[i - 1].name +
                         " (" + frames_text(parts[i - 1].frames.first, parts[i - 1].frames.last) + ")");
    // Parts 0-99 and 150-199: `next` is 100, and frames 100 to 149 are reported.
    if (p.frames.first > next)
      throw CommandError(frames_text(next, p.frames.first - 1) + " are in no " + what + " (missing before " + p.name + ")");
    next = p.frames.last + 1;
  }
  if (next < film_frames)
    throw CommandError(frames_text(next, film_frames - 1) + " of the film's " + std::to_string(film_frames) +
                       " are in no " + what + " (missing after " + parts.back().name + ")");
  if (next > film_frames)
    throw CommandError(parts.back().name + ": holds frames past the film's " + std::to_string(film_frames));
}

}  // namespace velmora_cli
