/*
 * Turns --frames or --chunk into one range of frames with both ends included. wanted_frames parses
 * the text before it calls count_frames, so a malformed chunk fails without the film being
 * counted. Jobs that see the same frame total and chunk count get the same cuts, so their ranges
 * meet without gap or overlap.
 */
#include "commands/frame_ranges.h"

#include "support/command.h"

namespace velmora_cli {

std::vector<FrameRange> chunks_by_count(size_t frames, size_t count) {
  std::vector<FrameRange> ranges;
  if (count == 0) return ranges;
  const size_t chunks = std::min(count, frames);
  for (size_t i = 0, first = 0; i < chunks; ++i) {
    // 10 frames in 3 chunks: 10 % 3 = 1, so the lengths are 4, 3, 3 and the ranges 0-3, 4-6, 7-9.
    const size_t length = frames / chunks + (i < frames % chunks ? 1 : 0);
    ranges.push_back({first, first + length - 1});
    first += length;
  }
  return ranges;
}

std::vector<FrameRange> chunks_by_length(size_t frames, size_t length) {
  std::vector<FrameRange> ranges;
  if (length == 0) return ranges;
  for (size_t first = 0; first < frames; first += length) ranges.push_back({first, std::min(frames, first + length) - 1});
  return ranges;
}

ChunkIndex parse_chunk_index(const std::string& text) {
  const size_t slash = text.find('/');
  ChunkIndex c;
  if (slash == std::string::npos || !parse_whole_number(text.substr(0, slash), &c.index) ||
      !parse_whole_number(text.substr(slash + 1), &c.count) || c.count == 0 || c.index >= c.count)
    throw UsageError("--chunk \"" + text + "\": I/N, chunk I (from 0) of N");
  return c;
}

FrameRange wanted_frames(const std::optional<std::string>& frames, const std::optional<std::string>& chunk,
                         const std::function<size_t()>& count_frames) {
  if (frames && chunk) throw UsageError("--frames and --chunk exclude each other");
  if (frames) return parse_frame_range("--frames", *frames);
  if (!chunk) return FrameRange{};
  const ChunkIndex c = parse_chunk_index(*chunk);
  const size_t total = count_frames();
  const std::vector<FrameRange> ranges = chunks_by_count(total, c.count);
  // A short film yields fewer ranges than asked for: with 3 frames, --chunk 3/5 has none.
  if (c.index >= ranges.size())
    throw CommandError("--chunk " + *chunk + ": the film has " + std::to_string(total) + " frames, too few for " +
                       std::to_string(c.count) + " chunks");
  return ranges[c.index];
}

}  // namespace velmora_cli
