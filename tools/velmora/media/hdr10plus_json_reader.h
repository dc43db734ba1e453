// The HDR10+ JSON layout read as a stream: each SceneInfo entry is handed
// on as soon as its closing brace is read, so memory holds one entry and
// not the document, however many frames a film has.
#ifndef VELMORA_TOOLS_MEDIA_HDR10PLUS_JSON_READER_H
#define VELMORA_TOOLS_MEDIA_HDR10PLUS_JSON_READER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "media/hdr10plus_json.h"
#include "media/input_stream.h"

namespace velmora_media {

// What one SceneInfo entry (or JSONInfo) may take of the text: a real
// entry is under a kilobyte.
constexpr uint64_t kJsonEntryLimit = uint64_t{64} << 10;
// What the text may hold between two tokens' ends: the parser keeps a
// whole string or number in memory before it hands it on.
constexpr uint64_t kJsonTokenLimit = uint64_t{1} << 20;
// How much of the input is read at a time.
constexpr size_t kJsonChunkBytes = size_t{64} << 10;

struct JsonInfo {
  std::string profile;  // JSONInfo.HDR10plusProfile, "A" or "B"; empty without it
  std::string version;  // JSONInfo.Version
};

// Reads the layout from `in` to its end, calling `on_frame` with each
// SceneInfo entry in order as soon as it is complete. JSONInfo may stand
// before or after SceneInfo, so it is returned at the end (the last one
// when there are several). Throws ParseError positioned "line L, column C"
// for invalid JSON or a token longer than kJsonTokenLimit, and at the key
// path ("SceneInfo[3].LuminanceParameters.MaxScl") for a missing key, a
// wrong type, a value the syntax cannot carry or an entry longer than
// kJsonEntryLimit; an entry's refusal comes when the entry closes, so
// entries before it have been handed on. Exceptions of `on_frame` pass
// through.
JsonInfo read_hdr10plus_json(InputStream& in, const std::function<void(const JsonFrame&)>& on_frame,
                             size_t chunk_bytes = kJsonChunkBytes);

}  // namespace velmora_media

#endif  // VELMORA_TOOLS_MEDIA_HDR10PLUS_JSON_READER_H
