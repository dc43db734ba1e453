// Where generate cuts scenes: the distance between neighbouring frames'
// distributions of maxRGB. A chunk of a film and the merge of its chunks
// decide a cut on a seam by the same rule as one run.
#ifndef VELMORA_TOOLS_COMMANDS_SCENE_CUTS_H
#define VELMORA_TOOLS_COMMANDS_SCENE_CUTS_H

#include <array>
#include <cstddef>

#include "render/light_statistics.h"

namespace velmora_cli {

// The distance between neighbouring frames' distributions of maxRGB over
// 64 bands of the PQ signal, half the sum of the differences of their
// shares (0: the same, 1: nothing in common); above kCutDistance, a cut,
// with at least kShortestScene frames to a scene.
constexpr int kCutBands = 64;
constexpr double kCutDistance = 0.3;
constexpr size_t kShortestScene = 2;

using CutBands = std::array<double, kCutBands>;

// What a frame says of a cut before it, before the length of the scene
// it would end is known: nothing, a cut if the scene is long enough (its
// distribution moved), or a cut whatever the length (a scene file's start,
// --scenes none).
enum class CutSign { none, candidate, forced };

// Whether a frame with `sign` starts a scene after one of `scene_frames`
// frames (0: the first frame measured, which starts one anyway).
inline bool cuts(CutSign sign, size_t scene_frames) {
  return scene_frames > 0 && (sign == CutSign::forced || (sign == CutSign::candidate && scene_frames >= kShortestScene));
}

CutBands bands_of(const LightStatistics& s);
double distance(const CutBands& a, const CutBands& b);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_COMMANDS_SCENE_CUTS_H
