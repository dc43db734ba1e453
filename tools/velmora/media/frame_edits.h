// Edit lists of a metadata stream, in the editor JSON users of the common
// open HDR10+ tool keep: {"remove": ["0-39", "100"], "duplicate":
// [{"source": S, "offset": O, "length": N}]}. Removes name frames of the
// input (inclusive ranges or single frames) and go first; each duplicate
// then repeats entry `source` `length` times at `offset`, applied from the
// largest offset down, each on the list as it stands then.
#ifndef VELMORA_TOOLS_MEDIA_FRAME_EDITS_H
#define VELMORA_TOOLS_MEDIA_FRAME_EDITS_H

#include <cstddef>
#include <string>
#include <vector>

namespace velmora_media {

struct FrameRemoval {
  size_t first = 0, last = 0;  // inclusive
  std::string text;            // as given, for messages
};

struct FrameDuplicate {
  size_t source = 0, offset = 0, length = 0;
  std::string text;
};

struct FrameEdits {
  std::vector<FrameRemoval> remove;
  std::vector<FrameDuplicate> duplicate;
  bool empty() const { return remove.empty() && duplicate.empty(); }
};

// "A-B" or "A". Throws InputError naming `where` and the text.
FrameRemoval parse_removal(const std::string& text, const std::string& where);
// "S:O:N", the option's spelling of a duplicate.
FrameDuplicate parse_duplicate_option(const std::string& text);
// The editor JSON; an unknown key, a wrong type or a malformed range is
// refused naming the edit ("edits.json: remove[1] \"5-x\": ..."). Throws
// InputError.
FrameEdits parse_frame_edits(const std::string& text, const std::string& name);
FrameEdits read_frame_edits(const std::string& path);

// Applies `edits` to `frames` entries: for each entry of the result, the
// input's frame it holds. Throws InputError naming the edit that does not
// fit (a range past the end, a source or offset past the list as it stands
// then).
std::vector<size_t> apply_frame_edits(const FrameEdits& edits, size_t frames);

// An edit list that gives, for each output frame, the input frame `map`
// names (of `frames`). An edit list only removes and repeats, so where
// `map` names none (kNoFrame) or goes back to an earlier frame, the frame
// before is repeated instead (the first after, at the start) and the
// output frame is listed in `approximated`.
constexpr size_t kNoFrame = static_cast<size_t>(-1);
struct FoundEdits {
  FrameEdits edits;
  std::vector<size_t> approximated;
};
FoundEdits edits_for_frame_map(const std::vector<size_t>& map, size_t frames);

// The editor JSON of `edits`, with a final newline.
std::string frame_edits_json(const FrameEdits& edits);

}  // namespace velmora_media

#endif  // VELMORA_TOOLS_MEDIA_FRAME_EDITS_H
