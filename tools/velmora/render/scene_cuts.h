// Scene cuts found from the pictures: where one frame's light differs from
// the last frame's by more than a shot's own change, telling cuts from
// fades (every quantile moving one way, as the frames before or after
// move) and from flashes (a frame or two after which the picture returns
// to what it was). generate, edit's auto-from and sync cut with it.
#ifndef VELMORA_TOOLS_RENDER_SCENE_CUTS_H
#define VELMORA_TOOLS_RENDER_SCENE_CUTS_H

#include <array>
#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "render/light_statistics.h"

namespace velmora_cli {

// The distribution of maxRGB over bands of the PQ signal, and the
// quantiles that tell frames apart across re-encoding, in PQ signal.
constexpr int kCutBands = 64;
// PQ signal of the average maxRGB and of the 25, 50, 75, 90, 95 and 99
// percentiles.
using LightLevels = std::array<float, 7>;
struct FrameLight {
  std::array<float, kCutBands> bands{};  // shares, summing to 1 (0 for no pixels)
  LightLevels levels{};
};

// The steps from `a` to `b` and from `b` to `c` are steps of one fade:
// every level that moves moves the same way, by like amounts.
bool steps_of_one_fade(const LightLevels& a, const LightLevels& b, const LightLevels& c);
FrameLight frame_light(const LightStatistics& s);

// Half the sum of the bands' differences: 0 the same, 1 nothing in common.
double band_distance(const FrameLight& a, const FrameLight& b);

struct SceneCutSettings {
  double threshold = 0.3;      // band distance above which a change may be a cut
  size_t shortest_scene = 2;   // frames
};

// The light of the frame `d` frames from the one decided (0), or null
// where the film has none.
using NeighbourLight = std::function<const FrameLight*(ptrdiff_t)>;

// Whether the frame at(0) begins a scene when the scene before it is long
// enough: the detector's decision, its length rule aside. It looks at most
// kLookBack frames back and SceneCutDetector::kLookAhead ahead, so that a
// chunk of a film decides its frames from the frames around its range.
bool changes_scene(const NeighbourLight& at, const SceneCutSettings& settings);
constexpr size_t kLookBack = 3;

// Takes frames in order and decides, a few frames later, whether each
// begins a scene.
class SceneCutDetector {
 public:
  explicit SceneCutDetector(SceneCutSettings settings) : settings_(settings) {}
  // The next frame's light.
  void add(const FrameLight& light);
  // Decisions for frames in order, as they become known: true where the
  // frame begins a scene (the first frame always does). finish() decides
  // the rest at the end.
  bool decided() const { return !decisions_.empty(); }
  bool take();
  void finish();
  // Frames the detector holds back before deciding.
  static constexpr size_t kLookAhead = 2;

 private:
  void decide(bool at_end);
  SceneCutSettings settings_;
  std::deque<FrameLight> frames_;  // the last decided frames and those pending
  size_t pending_ = 0;             // the last `pending_` of frames_ are undecided
  size_t scene_frames_ = 0;        // frames of the current scene decided so far
  bool started_ = false;
  std::deque<bool> decisions_;
};

// The first frames of the scenes SceneCutDetector finds in `video`,
// measured over the whole picture as generate measures it.
std::vector<size_t> find_scene_starts(const std::string& video, const SceneCutSettings& settings, unsigned threads);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_RENDER_SCENE_CUTS_H
