// Scene cut lists as users and chunked encoders keep them: one first frame
// a line, or Av1an's scenes.json ({"frames": N, "scenes": [{"start_frame",
// "end_frame"}]}, the end exclusive). generate, edit and sync read and
// write them here, so that every command takes the same files.
#ifndef VELMORA_TOOLS_MEDIA_SCENE_LIST_H
#define VELMORA_TOOLS_MEDIA_SCENE_LIST_H

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace velmora_media {

struct SceneList {
  std::vector<size_t> starts;   // the first frame of each scene, rising
  std::optional<size_t> frames;  // the frame count, where the file states it
};

// What a cut list may take: a feature film's is a few tens of kilobytes.
constexpr size_t kSceneListLimit = size_t{16} << 20;

// Reads `path` ("-": standard input; a pipe or device as a file). A file
// whose first character other than white space is `{` is Av1an's JSON;
// anything else is a list of numbers, one a line, blank lines skipped.
// Throws InputError naming the file and the line or scene.
SceneList read_scene_list(const std::string& path);
SceneList parse_scene_list(const std::string& text, const std::string& name);

// Av1an's scenes.json for scenes starting at `starts` (the first 0) in
// `frames` frames, with a final newline.
std::string av1an_scenes_json(const std::vector<size_t>& starts, size_t frames);

}  // namespace velmora_media

#endif  // VELMORA_TOOLS_MEDIA_SCENE_LIST_H
