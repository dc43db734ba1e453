// Any input the tool reads, as the HDR10+ payloads of its frames in
// presentation order: a T.35 payload (hex or binary), an HEVC Annex B
// stream, an AV1 raw OBU or IVF stream, a container (HEVC or AV1 in
// Matroska, WebM, MP4, ...) or the common HDR10+ JSON layout.
#ifndef VELMORA_TOOLS_MEDIA_METADATA_INPUT_H
#define VELMORA_TOOLS_MEDIA_METADATA_INPUT_H

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "media/byte_view.h"
#include "media/metadata_timeline.h"
#include "media/presentation_window.h"

namespace velmora_media {

enum class InputKind { automatic, hex, t35, hevc, av1, ivf, container, json };

// "auto", "hex", "t35", "hevc", "av1", "ivf", "container", "json".
const std::vector<std::string>& input_kind_names();
InputKind input_kind_from_name(const std::string& name);

// The whole message, naming the input and the position:
// "regular.hevc: NAL unit at byte 2785: SEI message 1: payload size ...".
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What an input was read as.
struct InputInfo {
  std::string name;         // the path, "standard input" or "hex payload"
  std::string description;  // as MetadataInput's
  InputKind kind = InputKind::automatic;
  bool from_json = false;
  std::string json_profile;
};

// An input's frames held whole, for the commands that look back or ahead
// (render, lut-error): read through the same presentation window as every
// streamed read, eight bytes a frame and one copy of each run of equal
// payloads.
struct MetadataInput {
  InputInfo info;
  MetadataTimeline timeline;
  // JSON inputs: the file's SceneId of each frame.
  std::vector<uint32_t> json_scene_ids;
};

// Reads `path` ("-": standard input) as `kind`, or as what its content
// shows when kind is automatic. A damaged SEI message is skipped and noted
// in the timeline's damage, unless `strict`: then it fails the read.
// Throws InputError.
// `progress`, when set, hears the position and the size now and then.
MetadataInput read_metadata_input(const std::string& path, InputKind kind, bool strict = false,
                                  std::function<void(uint64_t position, uint64_t size)> progress = {});

// Reads `path` as read_metadata_input() does, handing each frame to
// `window` as soon as it is read, and finishes the window; nothing of the
// stream is kept. A StopReading from the window's sink ends the read
// there (the window is not finished then). Throws InputError.
InputInfo stream_metadata_input(const std::string& path, InputKind kind, bool strict, PresentationWindow& window,
                                std::function<void(uint64_t position, uint64_t size)> progress = {});
InputInfo stream_hex_payload(const std::string& hex, PresentationWindow& window);

// "standard input" for "-", else the path.
std::string input_name(const std::string& path);

// The whole of a small text input (a scene list, an edit list): `path`
// ("-": standard input) read to its end. Throws InputError naming it, its
// reason, or `what` and `limit` when it holds more.
std::string read_small_input(const std::string& path, size_t limit, const std::string& what);

// One payload given as hex text. Throws InputError.
MetadataInput read_hex_payload(const std::string& hex);

// What the content of `path` shows, or automatic when it shows nothing
// this reads.
InputKind detect_input_kind(const std::string& path);
// The same from the first bytes of an input (up to kDetectBytes), named
// `path`.
constexpr size_t kDetectBytes = size_t{1} << 16;
InputKind detect_input_kind(const std::string& path, ByteView head);

}  // namespace velmora_media

#endif  // VELMORA_TOOLS_MEDIA_METADATA_INPUT_H
