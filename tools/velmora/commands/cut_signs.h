// What a frame says of a scene cut before it, before the length of the
// scene it would end is known: a chunk of a film decides its frames' cuts
// where every length the scene open at its start may have gives the same
// decision, and leaves the others to the merge, which decides them by the
// same rule as one run.
#ifndef VELMORA_TOOLS_COMMANDS_CUT_SIGNS_H
#define VELMORA_TOOLS_COMMANDS_CUT_SIGNS_H

#include <cstddef>

namespace velmora_cli {

// Nothing; a cut if the scene before is long enough (the pictures change:
// changes_scene()); or a cut whatever the length (a scene list's start,
// --scenes none).
enum class CutSign { none, candidate, forced };

// Whether a frame with `sign` starts a scene after one of `scene_frames`
// frames (0: the first frame measured, which starts one anyway), with at
// least `shortest` frames to a scene.
inline bool cuts(CutSign sign, size_t scene_frames, size_t shortest) {
  return scene_frames > 0 && (sign == CutSign::forced || (sign == CutSign::candidate && scene_frames >= shortest));
}

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_COMMANDS_CUT_SIGNS_H
