/*
 * Registers the cut detector's options and moves scene lists in and out of files. A path is
 * checked before the list reader sees it, so that a mistyped keyword or a directory ends in a
 * usage error naming the option.
 */
#include "commands/scene_options.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "support/command.h"
#include "support/output_files.h"

namespace velmora_cli {

namespace {

std::string lower(std::string s) {
  // The argument is unsigned char because tolower is undefined for negative values, which a plain
  // char can hold.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

void add_scene_detection_options(CLI::App& sub, SceneCutSettings& settings) {
  sub.add_option("--scene-threshold", settings.threshold,
                 "Cut where neighbouring frames' distributions of maxRGB differ by more than this share of the "
                 "pixels (0 to 1), unless a fade or a flash explains it")
      ->check(CLI::Range(0.0, 1.0))
      ->capture_default_str();
  sub.add_option("--min-scene-length", settings.shortest_scene, "Frames a found scene has at least")
      ->check(CLI::Range(size_t{1}, size_t{1} << 30))
      ->capture_default_str();
}

// The keywords serve the error messages only: a keyword is not accepted as a value here, even in
// its exact letters, so a caller has to handle it first. A file that exists under a keyword's name
// is read as a list.
velmora_media::SceneList read_scene_option(const std::string& option, const std::string& path,
                                           const std::vector<std::string>& keywords) {
  struct stat st {};
  if (path != "-" && stat(path.c_str(), &st) != 0) {
    std::string choices;
    for (const std::string& k : keywords) {
      if (lower(path) == lower(k)) throw UsageError(option + " \"" + path + "\": no such file; did you mean " + option + " " + k + "?");
      choices += k + ", ";
    }
    throw UsageError(option + " \"" + path + "\": no such file (" + option + " takes " + choices +
                     "a file of scene starts, or - for standard input)");
  }
  if (path != "-" && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    throw UsageError(option + " \"" + path + "\": a directory, not a file of scene starts");
  return velmora_media::read_scene_list(path);
}

void write_scene_list(const std::string& path, const std::vector<size_t>& starts, size_t frames) {
  write_file_atomically(path, velmora_media::av1an_scenes_json(starts, frames));
}

}  // namespace velmora_cli
