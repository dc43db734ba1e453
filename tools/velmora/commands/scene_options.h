// The scene options generate, edit and sync share: the cut detector's
// settings, the list of scene starts a user gives (one first frame a
// line, Av1an's scenes.json, or the scenes found in a video), and the
// list written for chunked encoders.
#ifndef VELMORA_TOOLS_COMMANDS_SCENE_OPTIONS_H
#define VELMORA_TOOLS_COMMANDS_SCENE_OPTIONS_H

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "media/scene_list.h"
#include "render/scene_cuts.h"

namespace velmora_cli {

// --scene-threshold and --min-scene-length.
void add_scene_detection_options(CLI::App& sub, SceneCutSettings& settings);

// Reads a scene list named by an option (`option` for messages); `-` is
// standard input. A missing file whose name is one of `keywords` in
// other letters ("AUTO") is named with the keyword it resembles.
velmora_media::SceneList read_scene_option(const std::string& option, const std::string& path,
                                           const std::vector<std::string>& keywords);

// Writes Av1an's scenes.json to `path` by the output rules.
void write_scene_list(const std::string& path, const std::vector<size_t>& starts, size_t frames);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_COMMANDS_SCENE_OPTIONS_H
