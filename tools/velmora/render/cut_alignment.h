// Which entry of a metadata stream made for one cut of a film each frame
// of another cut came from. Shots are matched first, by their pooled
// light (what re-encoding moves least), in order where they can be and
// out of order where a re-cut moved them; then, within each matched pair,
// frames are aligned in order, with a cost for repeating or skipping an
// entry, so that a shot made longer repeats its entries and one made
// shorter skips them.
#ifndef VELMORA_TOOLS_RENDER_CUT_ALIGNMENT_H
#define VELMORA_TOOLS_RENDER_CUT_ALIGNMENT_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/scene_cuts.h"

namespace velmora_cli {


// The mean difference of the levels, in PQ signal.
double level_distance(const LightLevels& a, const LightLevels& b);

// A run of frames taken as one shot.
struct ShotSpan {
  size_t first = 0, count = 0;
  LightLevels pooled{};  // the shot's light, all its pixels pooled
  // Metadata made frame by frame: `pooled` is the mean of its frames'
  // levels, which is what the video's frames are compared with then (a
  // fade's mean percentiles are not its pooled ones).
  bool frame_by_frame = false;
};

// Pooled levels within this of each other are one shot's, re-encoded
// (re-encoding moves them by up to 0.025; cuts by 0.3 and more); a match
// counts fully up to kSureMatch and not at all from kMatchLimit on.
constexpr double kSureMatch = 0.03;
constexpr double kMatchLimit = 0.08;
constexpr size_t kNoEntry = static_cast<size_t>(-1);

struct CutAlignment {
  // Per video frame, the metadata frame it came from, or kNoEntry.
  std::vector<size_t> entry_of_frame;
  // Per video shot, the metadata shot matched (kNoEntry: none) and how
  // well, 0 to 1.
  std::vector<size_t> shot_match;
  std::vector<double> shot_quality;
  // The share of video frames matched, weighed by their shot's quality.
  double confidence = 0;
};

// The metadata's shots: its scenes, with runs of one-frame scenes (metadata
// made frame by frame) joined where neighbouring entries differ as a
// shot's frames do: by a slow shot's change, by a fade's step, or by a
// flash of a frame or two that returns. Each shot's levels are
// its entries' mean.
std::vector<ShotSpan> entry_shots(const std::vector<LightLevels>& entries, const std::vector<uint32_t>& scene_of_entry);

// `video_frames` and `entries`: each frame's own levels; `video_shots` and
// `entry_shots` the runs they form, covering them in order.
CutAlignment align_cuts(const std::vector<ShotSpan>& video_shots, const std::vector<LightLevels>& video_frames,
                        const std::vector<ShotSpan>& entry_shots, const std::vector<LightLevels>& entries);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_RENDER_CUT_ALIGNMENT_H
