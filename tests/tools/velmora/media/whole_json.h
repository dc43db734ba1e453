// Whole JSON documents read and written in memory, for the tests only: the
// tool reads and writes the layout as a stream (hdr10plus_json_reader.h,
// Hdr10PlusJsonWriter), and these wrap exactly that.
#ifndef VELMORA_TESTS_TOOLS_MEDIA_WHOLE_JSON_H
#define VELMORA_TESTS_TOOLS_MEDIA_WHOLE_JSON_H

#include <string>
#include <vector>

#include "media/hdr10plus_json.h"

namespace velmora_media {

struct JsonMetadata {
  std::string profile;  // JSONInfo.HDR10plusProfile, "A" or "B"
  std::string version;  // JSONInfo.Version
  std::vector<JsonFrame> frames;  // SceneInfo in order
};

// The layout held in `text`, through read_hdr10plus_json(). Throws
// ParseError as that does.
JsonMetadata parse_hdr10plus_json(const std::string& text);

// The layout of `frames` as Hdr10PlusJsonWriter writes it; profile B when
// any frame carries a Bezier curve.
std::string write_hdr10plus_json(const std::vector<JsonFrameOut>& frames, const std::string& tool,
                                 const std::string& tool_version);

}  // namespace velmora_media

#endif  // VELMORA_TESTS_TOOLS_MEDIA_WHOLE_JSON_H
