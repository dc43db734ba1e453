// FFmpeg's and MKVToolNix's programs as independent readers and makers of
// the streams the tool writes.
#ifndef VELMORA_TESTS_TOOLS_EXTERNAL_TOOLS_H
#define VELMORA_TESTS_TOOLS_EXTERNAL_TOOLS_H

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace velmora_test {

inline bool have_program(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Standard output of a shell command (paths in it are the tests' own).
inline std::string command_output(const std::string& command) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return text;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
  pclose(pipe);
  return text;
}

// The MD5 of each decoded picture of the first video track, by FFmpeg.
inline std::vector<std::string> decoded_picture_hashes(const std::string& path) {
  std::vector<std::string> hashes;
  std::istringstream lines(command_output("ffmpeg -v error -i '" + path + "' -map 0:v:0 -f framemd5 - 2>/dev/null"));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    hashes.push_back(line.substr(line.find_last_of(' ') + 1));
  }
  return hashes;
}

// Per decoded frame, whether FFmpeg's decoder attached HDR10+ side data.
inline std::vector<bool> ffprobe_hdr10plus_frames(const std::string& path) {
  std::vector<bool> frames;
  std::istringstream lines(command_output("ffprobe -v error -select_streams v:0 -show_frames -show_entries "
                                          "frame=key_frame:side_data=side_data_type '" + path + "' 2>/dev/null"));
  std::string line;
  while (std::getline(lines, line)) {
    if (line == "[FRAME]") frames.push_back(false);
    if (line == "side_data_type=HDR Dynamic Metadata SMPTE2094-40 (HDR10+)" && !frames.empty()) frames.back() = true;
  }
  return frames;
}

// Per decoded frame, the HDR10+ side data FFmpeg's decoder attached, as
// ffprobe prints it (every field of the section); empty for none.
inline std::vector<std::string> ffprobe_hdr10plus_text(const std::string& path) {
  std::vector<std::string> frames;
  std::istringstream lines(command_output("ffprobe -v error -select_streams v:0 -show_frames -show_entries "
                                          "frame=key_frame:side_data '" + path + "' 2>/dev/null"));
  std::string line;
  bool inside = false;
  while (std::getline(lines, line)) {
    if (line == "[FRAME]") frames.emplace_back();
    if (line == "side_data_type=HDR Dynamic Metadata SMPTE2094-40 (HDR10+)") inside = true;
    if (line == "[/SIDE_DATA]") inside = false;
    if (inside && !frames.empty()) frames.back() += line + "\n";
  }
  return frames;
}

}  // namespace velmora_test

#endif  // VELMORA_TESTS_TOOLS_EXTERNAL_TOOLS_H
