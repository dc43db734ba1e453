// The common HDR10+ JSON layout: JSONInfo, SceneInfo[] (one entry per
// frame, with LuminanceParameters, optional BezierCurveData,
// NumberOfWindows, TargetedSystemDisplayMaximumLuminance and the scene and
// frame indices), SceneInfoSummary and ToolInfo.
#ifndef VELMORA_TOOLS_MEDIA_HDR10PLUS_JSON_H
#define VELMORA_TOOLS_MEDIA_HDR10PLUS_JSON_H

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "velmora/parsed_metadata.h"

namespace velmora_media {

struct JsonFrame {
  // HDR10+ header codes, application version 1, one window; every element
  // the layout has no key for is 0.
  HDR10PlusParsedMetaData record;
  uint32_t scene_id = 0;
  uint32_t scene_frame_index = 0;
  uint32_t sequence_frame_index = 0;
};

// A frame for writing: its record, and the scene it belongs to.
struct JsonFrameOut {
  const HDR10PlusParsedMetaData* record = nullptr;
  uint32_t scene_id = 0;
  uint32_t scene_frame_index = 0;
  size_t sequence_frame_index = 0;
};

// The record has a Bezier curve: the layout's profile B.
bool uses_curve(const HDR10PlusParsedMetaData& record);

// Writes the layout frame by frame, with the keys in the order other HDR10+
// tools use, two spaces of indentation, and a final newline. Window 0 of
// each record is written; `curve` (HDR10plusProfile "B": a frame carries a
// Bezier curve) is told up front, since the profile comes first.
class Hdr10PlusJsonWriter {
 public:
  Hdr10PlusJsonWriter(std::ostream& out, bool curve, std::string tool, std::string tool_version);
  void add(const JsonFrameOut& frame);
  void finish();

 private:
  std::ostream& out_;
  std::string tool_, tool_version_;
  size_t frames_ = 0;
  uint32_t last_scene_ = 0;
  std::vector<uint32_t> first_frames_, frame_counts_;  // per scene
};

// What the layout cannot hold for `record`, one line per element (for
// example "num_windows 2: only window 0 is written"); empty when nothing
// is lost.
std::vector<std::string> json_losses(const HDR10PlusParsedMetaData& record);

}  // namespace velmora_media

#endif  // VELMORA_TOOLS_MEDIA_HDR10PLUS_JSON_H
