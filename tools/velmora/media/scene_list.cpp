/*
 * Turns the text of a cut list into a SceneList, and cuts back into Av1an's JSON. parse_scene_list
 * picks the parser by the first character that is not white space, and read_scene_list hands it a
 * file's text with the name that errors will carry. Both parsers let only strictly rising starts
 * through and report bad input by throwing from refuse, so a caller gets a checked list or none.
 */
#include "media/scene_list.h"

#include <exception>
#include <limits>

#include <nlohmann/json.hpp>

#include "media/metadata_input.h"

namespace velmora_media {

namespace {

using nlohmann::json;

[[noreturn]] void refuse(const std::string& name, const std::string& where, const std::string& why) {
  throw InputError(name + ": " + where + ": " + why);
}

// A frame number as JSON holds it: a whole number from 0.
size_t frame_number(const json& value, const std::string& name, const std::string& where) {
  // The JSON library holds a negative number as signed, and 24.0 or an integer beyond 64 bits as
  // floating point, so this one test refuses all three.
  if (!value.is_number_unsigned()) refuse(name, where, "a frame number, from 0");
  const auto v = value.get<unsigned long long>();
  // Half the range, so that the sum of two accepted numbers cannot wrap.
  if (v > std::numeric_limits<size_t>::max() / 2) refuse(name, where, "a frame number, from 0");
  return static_cast<size_t>(v);
}

SceneList parse_av1an(const std::string& text, const std::string& name) {
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::parse_error& e) {
    refuse(name, "byte " + std::to_string(e.byte), "not JSON (Av1an's scenes.json is {\"frames\", \"scenes\"})");
  }
  // The order of the tests matters: operator[] throws on a number or a string, and on an object
  // without the key it would add a null member.
  if (!doc.is_object() || !doc.contains("scenes") || !doc["scenes"].is_array())
    refuse(name, "scenes", "Av1an's scenes.json holds an array \"scenes\" of {\"start_frame\", \"end_frame\"}");
  SceneList list;
  if (doc.contains("frames")) list.frames = frame_number(doc["frames"], name, "frames");
  // Starting from 0 makes the gap check below also demand that the first scene begins at frame 0.
  // Scenes 0-120 and 120-300 give the starts 0 and 120 and leave 300 here.
  size_t end = 0;
  const json& scenes = doc["scenes"];
  for (size_t i = 0; i < scenes.size(); ++i) {
    const std::string where = "scenes[" + std::to_string(i) + "]";
    const json& s = scenes[i];
    if (!s.is_object() || !s.contains("start_frame") || !s.contains("end_frame"))
      refuse(name, where, "a scene is {\"start_frame\", \"end_frame\"}");
    const size_t start = frame_number(s["start_frame"], name, where + ".start_frame");
    const size_t stop = frame_number(s["end_frame"], name, where + ".end_frame");
    // Chunks cover the film without gaps: each starts where the last ended.
    if (start != end)
      refuse(name, where, "starts at frame " + std::to_string(start) + ", not where the scene before ends (" +
                              std::to_string(end) + ")");
    if (stop <= start) refuse(name, where, "end_frame (exclusive) must lie after start_frame");
    list.starts.push_back(start);
    end = stop;
  }
  // An empty scene array has no end to compare with, so a stated count is kept as it is.
  if (list.frames && !scenes.empty() && *list.frames != end)
    refuse(name, "frames", std::to_string(*list.frames) + " frames, but the scenes end at frame " + std::to_string(end));
  if (!list.frames && !scenes.empty()) list.frames = end;
  return list;
}

SceneList parse_lines(const std::string& text, const std::string& name) {
  SceneList list;
  size_t line_number = 0;
  for (size_t at = 0; at < text.size();) {
    size_t next = text.find('\n', at);
    if (next == std::string::npos) next = text.size();
    const std::string line = text.substr(at, next - at);
    // Past the last line this is size + 1, which ends the loop whether or not the text closes with
    // a newline.
    at = next + 1;
    // Blank lines count too, so the number in an error matches the one an editor shows.
    ++line_number;
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    const std::string where = "line " + std::to_string(line_number);
    size_t used = 0;
    unsigned long long v = 0;
    try {
      v = std::stoull(line, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    const size_t first = line.find_first_not_of(" \t");
    // stoull accepts a sign and wraps "-1" to its largest value, so the sign is looked for in the
    // text. The `used` test turns away "120 x" but lets the carriage return of "120\r" pass.
    if (used == 0 || line[first] == '-' || line[first] == '+' || line.find_first_not_of(" \t\r", used) != std::string::npos ||
        v > std::numeric_limits<size_t>::max() / 2)
      refuse(name, where, "a frame number, from 0");
    if (!list.starts.empty() && v <= list.starts.back()) refuse(name, where, "the scene starts must rise");
    list.starts.push_back(static_cast<size_t>(v));
  }
  return list;
}

}  // namespace

SceneList parse_scene_list(const std::string& text, const std::string& name) {
  // Empty or blank text goes to parse_lines, which returns an empty list.
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first != std::string::npos && text[first] == '{') return parse_av1an(text, name);
  return parse_lines(text, name);
}

SceneList read_scene_list(const std::string& path) {
  return parse_scene_list(read_small_input(path, kSceneListLimit, "a scene list"), input_name(path));
}

std::string av1an_scenes_json(const std::vector<size_t>& starts, size_t frames) {
  json scenes = json::array();
  for (size_t i = 0; i < starts.size(); ++i) {
    // Each scene ends where the next starts and the last at `frames`: starts 0 and 120 with 300
    // frames give 0-120 and 120-300, which parse_av1an reads back.
    const size_t end = i + 1 < starts.size() ? starts[i + 1] : frames;
    scenes.push_back({{"start_frame", starts[i]}, {"end_frame", end}, {"zone_overrides", nullptr}});
  }
  json doc = {{"scenes", scenes}, {"frames", frames}};
  return doc.dump(2) + "\n";
}

}  // namespace velmora_media
