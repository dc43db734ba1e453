// The edit list sync writes for a frame map, applied as edit applies it,
// gives the map back; where the map names no frame or steps back (which
// an edit list cannot say) the frame before stands in and is listed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/frame_edits.h"

namespace {

using velmora_media::kNoFrame;

TEST(FrameEdits, TheEditListOfAFrameMapGivesItBack) {
  constexpr size_t N = kNoFrame;
  struct Case {
    const char* what;
    size_t frames;
    std::vector<size_t> map, want;  // want: the map as the edit list gives it
    std::vector<size_t> approximated;
  } const cases[] = {
      {"unchanged", 5, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}, {}},
      {"a trimmed start and end", 8, {2, 3, 4, 5}, {2, 3, 4, 5}, {}},
      {"gaps and repeats", 8, {0, 0, 1, 4, 4, 4, 7}, {0, 0, 1, 4, 4, 4, 7}, {}},
      {"frames with no counterpart", 6, {N, N, 0, 1, N, 5}, {0, 0, 0, 1, 1, 5}, {0, 1, 4}},
      {"a moved scene", 6, {0, 1, 4, 5, 2, 3}, {0, 1, 4, 5, 5, 5}, {4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const velmora_media::FoundEdits found = velmora_media::edits_for_frame_map(c.map, c.frames);
    EXPECT_EQ(velmora_media::apply_frame_edits(found.edits, c.frames), c.want);
    EXPECT_EQ(found.approximated, c.approximated);
    // Written and read back as editor JSON, the same list.
    const velmora_media::FrameEdits back =
        velmora_media::parse_frame_edits(velmora_media::frame_edits_json(found.edits), "edits.json");
    EXPECT_EQ(velmora_media::apply_frame_edits(back, c.frames), c.want);
  }
}

}  // namespace
